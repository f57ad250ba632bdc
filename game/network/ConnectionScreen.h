// A strip of connection status marks: each Show marks the next view ready or failed, and
// the strip goes away a moment after its last view was marked.
#pragma once

#include <vector>

#include "engine/core/Engine.h"

namespace brisko {

class ConnectionStatusView : public Component {
public:
    void ResetView();
    /// 1 shows the ready mark, 0 the failed one; other values do nothing.
    void Show(int status);
    void Fields(FieldVisitor& v) override;

private:
    Ref<GameObject> _ready;
    Ref<GameObject> _failed;
};

class ConnectionScreen : public Component {
public:
    static inline Ref<ConnectionScreen> Instance;

    void Collect();
    void ResetViews();
    void Show() { Show(1); }
    /// With no views it does nothing.
    void Show(int status);

    size_t viewCount() const { return _connections.size(); }
    int index() const { return _index; }
    bool needHide() const { return _needHide; }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Ref<GameObject> _screen;
    std::vector<Ref<ConnectionStatusView>> _connections;
    int _index = 0;
    float _time = 1.0f;
    float _timeCur = 0.0f;
    bool _needHide = false;
};

}  // namespace brisko
