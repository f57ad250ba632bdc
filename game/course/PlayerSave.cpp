#include "game/course/PlayerSave.h"

#include <nlohmann/json.hpp>

#include "engine/platform/Platform.h"
#include "game/course/PlayerStoreConsts.h"

namespace brisko {

void PlayerSave::Awake() { PublishNewest(Instance, this); }

void PlayerSave::OnEnable() {
    // Disabling stopped the pass; callbacks that were waiting resume now.
    if (!OkCallbacks.empty() && !_queueRunning) StartPass();
}

void PlayerSave::Start() { EnsureLoaded(); }

void PlayerSave::OnDisable() { _queueRunning = false; }

void PlayerSave::OnDestroy() {
    StopAllRoutines();
    ClearIfSelf(Instance, this);
    _dataIsload = false;
    _queueRunning = false;
    OkCallbacks = {};
}

void PlayerSave::ExecuteMyDelegateInQueue(OkCallbackDelegate mydelegate) {
    Enqueue({std::move(mydelegate), nullptr, false});
}

void PlayerSave::ExecuteMyDelegateInQueue(const Object* owner, OkCallbackDelegate mydelegate) {
    Enqueue({std::move(mydelegate), owner ? owner->handle() : nullptr, owner != nullptr});
}

void PlayerSave::Enqueue(Queued q) {
    if (!q.fn) {
        Log::Error("PlayerSave: an empty callback was queued; ignored");
        return;
    }
    OkCallbacks.push_back(std::move(q));
    if (!_queueRunning) StartPass();
}

void PlayerSave::StartPass() {
    // A stopped component cannot run routines; OnEnable starts the pass instead.
    if (!isActiveAndEnabled()) return;
    _queueRoutine = StartRoutine(ServeQueue());
}

Routine PlayerSave::ServeQueue() {
    _queueRunning = true;
    while (!_dataIsload) co_await Wait::EndOfFrame();
    while (true) {
        if (OkCallbacks.empty()) {
            _queueRunning = false;
            co_return;
        }
        Queued next = std::move(OkCallbacks.front());
        OkCallbacks.pop_front();
        if (next.hasOwner && !IsAlive(next.owner)) continue;  // its reader is gone
        try {
            next.fn();
        } catch (const std::exception& e) {
            // One failing reader must not leave every later reader waiting.
            Log::Error("PlayerSave: a queued callback failed: {0}", e.what());
        }
        // The callback may have destroyed this component: touch no member before the wait.
        co_await Wait::EndOfFrame();
    }
}

PlayerProgress& PlayerSave::Progress() {
    EnsureLoaded();
    return *progress;
}

void PlayerSave::EnsureLoaded() {
    if (!_dataIsload) LoadFromStore();
}

void PlayerSave::LoadFromStore() {
    IPrefsStore& store = world().prefs();
    const std::string& key = PlayerStoreConsts::save;

    std::string raw;
    bool notText = false;
    if (auto it = store.values().find(key); it != store.values().end()) {
        if (auto* s = std::get_if<std::string>(&it->second)) {
            raw = *s;
        } else {
            notText = true;
            raw = std::visit([](const auto& v) { return nlohmann::json(v).dump(); }, it->second);
        }
    }

    if (!notText && raw.empty()) {
        // First start: a fresh record exists in the store before any reader runs.
        progress = PlayerProgress{};
        WriteRecord();
    } else {
        PlayerProgress::ReadResult read;
        PlayerProgress loaded;
        if (!notText) loaded = PlayerProgress::FromJson(raw, read);
        if (read.ok()) {
            progress = std::move(loaded);
        } else {
            // Keep what the player had aside before anything is written over it.
            store.SetString(PlayerStoreConsts::save_corrupt, raw);
            if (notText || !read.parsed) {
                Log::Error("PlayerSave: the stored progress under \"{0}\" is not a JSON object; kept it as \"{1}\" "
                           "and started from defaults",
                           key, PlayerStoreConsts::save_corrupt);
            } else {
                std::string names;
                for (auto& n : read.badMembers) names += (names.empty() ? "" : ", ") + n;
                Log::Error("PlayerSave: stored progress members of the wrong type ({0}) start at their defaults; "
                           "the stored text is kept as \"{1}\"",
                           names, PlayerStoreConsts::save_corrupt);
            }
            progress = std::move(loaded);
            WriteRecord();
        }
    }
    _dataIsload = true;
    progress->platform = "isMobile";  // in memory only; stored with the next Save
}

std::string PlayerSave::DeviceKind() const {
    if (!_dataIsload) return {};
    return Application::touchScreen() ? "isMobile" : "isDesktop";
}

void PlayerSave::Save() {
    // Never write defaults over a stored record that was not read yet.
    EnsureLoaded();
    WriteRecord();
}

void PlayerSave::WriteRecord() {
    IPrefsStore& store = world().prefs();
    store.SetString(PlayerStoreConsts::save, progress->ToJson());
    store.Save();
}

void PlayerSave::ClearPrefs() {
    IPrefsStore& store = world().prefs();
    store.DeleteAll();
    store.Save();
}

void PlayerSave::Load() { StartRoutine(Diagnostic()); }

void PlayerSave::Test() {
    // Clearing the flag alone would let a second pass serve the queue beside the first.
    StopRoutine(_queueRoutine);
    _queueRunning = false;
    if (!OkCallbacks.empty()) StartPass();
    Load();
}

Routine PlayerSave::Diagnostic() {
    Log::Info("delegates load start");
    co_await Wait::Seconds(_timeOut);
    Log::Info("delegates load end");
}

}  // namespace brisko
