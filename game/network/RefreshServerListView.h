// The refresh button of the server list with its cool-down: a press asks the directory
// again and hides the button behind a "seconds/length" counter until the cool-down ends.
#pragma once

#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class RefreshServerListView : public Component {
public:
    static inline Ref<RefreshServerListView> Instance;

    Event<> OnServersRefreshed;

    void RefreshServers();
    bool isPaused() const { return _isPaused; }
    const std::string& timeString() const { return _timeString; }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    Ref<GameObject> _timer;
    Ref<GameObject> _button;
    Ref<Text> _textTime;
    bool _isPaused = false;
    std::string _timeString;
    float _time = 30.0f;
    float _timwCur = 0.0f;
};

}  // namespace brisko
