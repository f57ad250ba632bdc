// The save store: loads the progress record once, serves it to the components that need
// it at start-up one callback per frame, and writes it back whole on every change.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/Engine.h"
#include "game/course/PlayerProgress.h"

namespace brisko {

class PlayerSave : public Component {
public:
    using OkCallbackDelegate = std::function<void()>;

    /// The newest PlayerSave of the scene, or null.
    static inline Ref<PlayerSave> Instance;

    /// Queues a callback to run after the record is loaded, in queueing order, one per
    /// frame. When the record is loaded and no pass is running, it runs within this call.
    void ExecuteMyDelegateInQueue(OkCallbackDelegate mydelegate);
    /// The same; the callback is skipped when owner has been destroyed before its turn.
    void ExecuteMyDelegateInQueue(const Object* owner, OkCallbackDelegate mydelegate);

    /// Writes the whole record under "save" and flushes the store.
    void Save();

    bool DataIsload() const { return _dataIsload; }
    /// The kind of device the game runs on: "isMobile" with a touch screen (or touch play
    /// asked for), "isDesktop" otherwise; empty until the record has loaded. The record's
    /// own `platform` member is not consulted: it is forced on every load.
    std::string DeviceKind() const;
    /// The record, loaded from the store on first need (so a reader at its own first
    /// frame never depends on start-up order).
    PlayerProgress& Progress();
    /// Loads the record unless it is loaded already.
    void EnsureLoaded();

    /// Deletes every key of the store and flushes it.
    void ClearPrefs();
    /// Diagnostic: logs "delegates load start", waits _timeOut seconds, logs "delegates load end".
    void Load();
    /// Restarts the queue pass (for a queue thought stuck), then runs the diagnostic.
    void Test();

    size_t QueuedCount() const { return OkCallbacks.size(); }
    bool QueueRunning() const { return _queueRunning; }

    void Fields(FieldVisitor& v) override { v("_timeOut", _timeOut); }

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Queued {
        OkCallbackDelegate fn;
        std::shared_ptr<Object::Handle> owner;
        bool hasOwner = false;
    };
    void Enqueue(Queued q);
    void StartPass();
    Routine ServeQueue();
    Routine Diagnostic();
    void LoadFromStore();
    void WriteRecord();

    std::deque<Queued> OkCallbacks;
    std::optional<PlayerProgress> progress;
    bool _dataIsload = false;
    bool _queueRunning = false;
    float _timeOut = 0;
    RoutineHandle _queueRoutine;
};

}  // namespace brisko
