// The coin offer: its button, or the cool-down timer while the coin reward is paused.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class Text;

class AdsButtonView : public Component {
public:
    static inline Ref<AdsButtonView> Instance;

    Ref<GameObject> Parent;  // the whole offer

    /// Instance exists and Parent is active.
    static bool IsActive();

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    Ref<GameObject> _timer;
    Ref<GameObject> _button;
    Ref<Text> _textTime;
};

}  // namespace brisko
