// The balance display: shows the wallet's balance and animates a change label (plus or
// minus the amount) on each gain or payment.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class CoinManager;

class MoneyView : public Component {
public:
    /// Listeners of the wallet's two events.
    void Added(int count);
    void Removed(int count);

    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    /// Subscribes to the current wallet once; clears _wait.
    void Subscribe();
    void Unsubscribe();
    void HideChangeLabel();
    Routine Animate(bool upward);

    Ref<Text> _text;
    Ref<Text> _textChanged;
    Ref<RectTransform> _changed;
    Vector2 _start{};
    Vector2 _end{};
    float _duration = 1.0f;
    float _durationCur = 0.0f;
    bool _wait = false;

    Ref<CoinManager> _subscribed;
    ListenerId _addedId = 0;
    ListenerId _removedId = 0;
};

}  // namespace brisko
