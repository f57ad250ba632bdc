/*
 * Runs the course from the first touch to the win: a checkpoint's trigger reports to the manager,
 * which marks it active, moves the bars and scores the finish. Availability travels the other way:
 * the manager reads the list from the save record, passes it to the checkpoints, and writes it
 * back when a touch unlocks one. StartUp must load that list before it wakes the checkpoints, and
 * only then measures the distance on which progress and score depend. The manager's _finishReached
 * is shared by both classes, so that the finish wins and pays once per run.
 */
#include "game/course/CheckPoint.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/JsonText.h"
#include "engine/physics/Colliders.h"
#include "engine/ui/Tween.h"
#include "game/character/PlayerConfigger.h"
#include "game/character/RobloxController.h"
#include "game/core/GameHooks.h"
#include "game/core/OverlayGate.h"
#include "game/course/CoinManager.h"
#include "game/course/PlayerSave.h"

namespace brisko {

// --- CheckPoint -------------------------------------------------------------------------

void CheckPoint::Fields(FieldVisitor& v) {
    v("State", State);
    v("IsFinish", IsFinish);
    v("_checkPointIndex", _checkPointIndex);
    v("_checkPointButton", _checkPointButton);
    v("_checkPointAvalable", _checkPointAvalable);
    v("_checkPointNotAvalable", _checkPointNotAvalable);
}

// Differs from ShowAvailability, which leaves exactly one of the two marks on: here both go off,
// so "unknown" cannot be mistaken for "unavailable".
void CheckPoint::HideAvailability() {
    if (Button* b = _checkPointButton.get()) b->SetInteractable(false);
    if (GameObject* on = _checkPointAvalable.get()) on->SetActive(false);
    if (GameObject* off = _checkPointNotAvalable.get()) off->SetActive(false);
}

void CheckPoint::Awake() {
    // Until the stored list is known the menu shows neither mark, rather than a guess.
    HideAvailability();
    // Nothing can be touched before the manager's start-up wakes the checkpoints one by one.
    gameObject().SetActive(false);
}

// Dropping the old listener first keeps repeated enabling from leaving two. An event raised while
// this checkpoint was asleep is lost to it, so it also asks the manager for its own entry at once.
void CheckPoint::OnEnable() {
    Unsubscribe();
    if (CheckPointManager* m = CheckPointManager::Instance.get()) {
        _subscribedTo = Ref<CheckPointManager>(m);
        _listener = m->OnCheckPointAvaleble.AddListener(this, [this](int i, bool a) { CheckPointAvaleble(i, a); });
        if (auto known = m->KnownAvailability(_checkPointIndex)) CheckPointAvaleble(_checkPointIndex, *known);
    }
}

void CheckPoint::Start() { _box = Ref<BoxCollider>(GetComponent<BoxCollider>()); }

void CheckPoint::OnDisable() { Unsubscribe(); }

void CheckPoint::OnDestroy() { Unsubscribe(); }

// Works on the manager that was subscribed to, not on Instance, which may have changed since. The
// reference is emptied afterwards, so OnDisable followed by OnDestroy removes the listener only
// once.
void CheckPoint::Unsubscribe() {
    if (CheckPointManager* m = _subscribedTo.get()) m->OnCheckPointAvaleble.RemoveListener(_listener);
    _subscribedTo.reset();
    _listener = 0;
}

void CheckPoint::ShowAvailability() {
    if (Button* b = _checkPointButton.get()) b->SetInteractable(_avaleble);
    if (GameObject* on = _checkPointAvalable.get()) on->SetActive(_avaleble);
    if (GameObject* off = _checkPointNotAvalable.get()) off->SetActive(!_avaleble);
}

// The event carries the whole list one index at a time, so each checkpoint picks out its own. The
// flag is kept even without a menu button, since there is then nothing to show.
void CheckPoint::CheckPointAvaleble(int index, bool avaleble) {
    if (index != _checkPointIndex) return;
    _avaleble = avaleble;
    if (_checkPointButton) ShowAvailability();
}

void CheckPoint::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    CheckPointManager* manager = CheckPointManager::Instance.get();
    // SetActiveCheckPoint reads whether this run has reached the finish before.
    const bool finishBefore = manager && manager->finishReached();
    if (manager) manager->SetActiveCheckPoint(this);
    // A repeated arrival in the same run has already made the finish the respawn point above, but
    // earns nothing more and puts it back to sleep.
    if (IsFinish && finishBefore) {
        gameObject().SetActive(false);
        return;
    }
    CoinManager* wallet = CoinManager::Instance.get();
    if (IsFinish) {
        gameObject().SetActive(false);
        // TakeFinish sets _finishReached, so it has to come after SetActiveCheckPoint, which
        // raises the win only while that flag is still false.
        if (wallet && (!manager || manager->TakeFinish())) wallet->AddMoney(kFinishCoins);
    }
    // A finish with a menu button that was not yet available carries on from here, so its first
    // touch can pay 150 + 50 = 200 coins. Index 0, the start, is unlocked without coins or
    // message.
    if (!_checkPointButton || _checkPointIndex < 0 || _avaleble) return;
    if (_checkPointIndex != 0) {
        if (wallet) wallet->AddMoney(kNewCheckPointCoins);
        if (manager) manager->ShowNewPointMessage();
    }
    if (manager) manager->SetCheckPointAvaleble(_checkPointIndex);
    // SetCheckPointAvaleble stores the entry but raises no event, so the checkpoint updates its
    // own flag and marks. The flag also stops the next touch from paying again.
    _avaleble = true;
    ShowAvailability();
}

// --- CheckPointManager ------------------------------------------------------------------

void CheckPointManager::Fields(FieldVisitor& v) {
    v("OnCheckPointAvaleble", OnCheckPointAvaleble);
    v("_winScreen", _winScreen);
    v("_checkPoints", _checkPoints);
    v("_progressEmpty", _progressEmpty);
    v("_progressCur", _progressCur);
    v("_progressCheckPoints", _progressCheckPoints);
    v("_text", _text);
    v("_newcheckpointText", _newcheckpointText);
    v("_duration", _duration);
}

void CheckPointManager::Awake() {
    PublishNewest(Instance, this);
    // The callback captures nothing and asks through Instance, so it answers for the current
    // manager and gives false when there is none.
    OverlayGate::Provide(OverlayMember::CourseWon, [] { return CheckPointManager::IsWIN(); });
    // The offline set-up hands over the character it prepares.
    GameHooks::courseTakesPlayer.Install(this, [this](Transform* player) { Init(player); });
}

void CheckPointManager::OnDisable() { StopAllRoutines(); }

void CheckPointManager::OnDestroy() { ClearIfSelf(Instance, this); }

void CheckPointManager::Start() {
    if (Text* t = _newcheckpointText.get()) Tween::Fade(t, 0.0f, 0.0f, true);
    // Skipped once the list is known, because hiding would wipe marks that are already correct.
    if (!_availabilityKnown)
        for (auto& c : _checkPoints)
            if (CheckPoint* cp = c.get()) cp->HideAvailability();
    Load();
}

void CheckPointManager::Load() {
    if (PlayerSave* save = PlayerSave::Instance.get()) {
        // StartUp reads the progress record, so it is handed to the store's queue instead of being
        // started directly.
        save->ExecuteMyDelegateInQueue(this, [this] { StartRoutine(StartUp()); });
    } else {
        // Without a save store the course still runs; availability is kept in memory only.
        Log::Warning("CheckPointManager: no PlayerSave in the scene; checkpoint availability is not stored");
        StartRoutine(StartUp());
    }
}

// A missing or removed checkpoint counts as z 0, so callers need no check of their own.
float CheckPointManager::ZOf(size_t i) const {
    const CheckPoint* cp = i < _checkPoints.size() ? _checkPoints[i].get() : nullptr;
    return cp ? cp->transform().position().z : 0.0f;
}

Routine CheckPointManager::StartUp() {
    // Known before any checkpoint can be touched, so a touch during start-up pays by it.
    LoadAvailability();
    for (size_t i = 0; i < _checkPoints.size(); ++i) {
        if (CheckPoint* cp = _checkPoints[i].get()) cp->gameObject().SetActive(true);
        co_await Wait::EndOfFrame();
    }
    // Measured between the first and last list entries, whichever of them carries IsFinish. With z
    // 10 and z 410 the distance is 400, and the time bonus starts at 400 too.
    if (!_checkPoints.empty()) _distance = ZOf(_checkPoints.size() - 1) - ZOf(0);
    _scoreBonus = _distance;
    if (_distance <= 0)
        Log::Error("CheckPointManager: the last checkpoint is not ahead of the first along +z; progress stays 0");
    _started = true;
    CheckpointIsAvaleble();
}

// Saves the whole list as JSON text such as [true,false,true], the form ReadAvailability expects.
// Without a save store the list simply stays in memory.
void CheckPointManager::StoreAvailability() {
    PlayerSave* save = PlayerSave::Instance.get();
    if (!save) return;
    nlohmann::json list = nlohmann::json::array();
    for (bool b : _checkpointsAvaleble) list.push_back(b);
    save->Progress().checkpoints = list.dump();
    save->Save();
}

// An empty result means "not known yet" or "no such entry", which callers must keep apart from a
// known false.
std::optional<bool> CheckPointManager::KnownAvailability(int index) const {
    if (!_availabilityKnown || index < 0 || static_cast<size_t>(index) >= _checkpointsAvaleble.size())
        return std::nullopt;
    return static_cast<bool>(_checkpointsAvaleble[static_cast<size_t>(index)]);
}

bool CheckPointManager::TakeFinish() {
    if (_finishReached) return false;
    _finishReached = true;
    return true;
}

void CheckPointManager::CheckpointIsAvaleble() {
    LoadAvailability();
    for (size_t i = 0; i < _checkpointsAvaleble.size(); ++i)
        OnCheckPointAvaleble.Invoke(static_cast<int>(i), static_cast<bool>(_checkpointsAvaleble[i]));
}

void CheckPointManager::LoadAvailability() {
    const bool wasKnown = _availabilityKnown;
    // Set before the loop below, because KnownAvailability returns nothing while it is false.
    // Later calls find it set and do no work, so the record is read once.
    _availabilityKnown = true;
    if (!wasKnown) {
        ReadAvailability();
        // Sleeping checkpoints too, so the menu shows the list as soon as it is known.
        for (auto& c : _checkPoints)
            if (CheckPoint* cp = c.get(); cp && cp->index() >= 0)
                if (auto known = KnownAvailability(cp->index())) cp->CheckPointAvaleble(cp->index(), *known);
    }
}

void CheckPointManager::ReadAvailability() {
    if (_checkpointsAvaleble.empty()) {
        PlayerSave* save = PlayerSave::Instance.get();
        const std::string text = save ? save->Progress().checkpoints : std::string();
        bool parsed = false;
        if (!text.empty()) {
            nlohmann::json doc = brisko::ParseJson(text);
            if (doc.is_array() && std::all_of(doc.begin(), doc.end(), [](auto& e) { return e.is_boolean(); })) {
                for (auto& e : doc) _checkpointsAvaleble.push_back(e.template get<bool>());
                parsed = true;
            } else {
                Log::Error("CheckPointManager: the stored checkpoint list \"{0}\" is not a list of true/false; "
                           "starting from the first checkpoint only",
                           text);
            }
        }
        // With no usable list only the first checkpoint is open, and that list is stored at once.
        // A shorter stored list is padded: [true,true] on a course of four becomes true, true,
        // false, false, and is written back with the next unlock.
        if (!parsed) {
            _checkpointsAvaleble.assign(_checkPoints.size(), false);
            if (!_checkpointsAvaleble.empty()) _checkpointsAvaleble[0] = true;
            StoreAvailability();
        } else if (_checkpointsAvaleble.size() < _checkPoints.size()) {
            // The course gained checkpoints since the list was stored: the new ones start unavailable.
            _checkpointsAvaleble.resize(_checkPoints.size(), false);
        }
    }
}

void CheckPointManager::SetCheckPointAvaleble(int index) {
    // Returning here also keeps an empty list from being stored over the saved one before that has
    // been read.
    if (_checkpointsAvaleble.empty()) return;
    if (index < 0 || static_cast<size_t>(index) >= _checkpointsAvaleble.size()) {
        Log::Warning("CheckPointManager: checkpoint index {0} is outside the list of {1}; ignored", index,
                   _checkpointsAvaleble.size());
        return;
    }
    _checkpointsAvaleble[index] = true;
    StoreAvailability();
}

int CheckPointManager::ActiveIndex() const {
    for (size_t i = 0; i < _checkPoints.size(); ++i)
        if (const CheckPoint* cp = _checkPoints[i].get(); cp && cp->State == CheckPointState::active)
            return static_cast<int>(i);
    return -1;
}

// All checkpoints are made passive first, so at most one in the list is active and ActiveIndex has
// a single answer.
void CheckPointManager::SetActiveCheckPoint(CheckPoint* active) {
    if (!active) return;
    for (auto& c : _checkPoints)
        if (CheckPoint* cp = c.get()) cp->State = CheckPointState::passive;
    active->State = CheckPointState::active;
    if (Image* bar = _progressCheckPoints.get(); bar && _distance > 0)
        bar->SetFillAmount((active->transform().position().z - ZOf(0)) / _distance);
    if (active->IsFinish && !_finishReached) {
        IsWin = true;
        // Each part is cut to a whole number before adding: a score of 399.6 and a bonus of 120.7
        // give 399 + 120 = 519. _scoreTotal keeps the best total so far.
        const int total = static_cast<int>(_score) + static_cast<int>(_scoreBonus);
        if (Text* t = _text.get()) t->text = std::to_string(total);
        if (GameObject* win = _winScreen.get()) win->SetActive(true);
        _scoreTotal = std::max(_scoreTotal, total);
    }
}

void CheckPointManager::Update() {
    // The bonus shrinks by time, whether or not there is a player. A bonus of 400 is untouched
    // until 220 seconds and used up 40 seconds later, at about 260.
    if (Time::timeSinceLevelLoad() > kBonusGraceSeconds)
        _scoreBonus = std::max(0.0f, _scoreBonus - Time::deltaTime() * kBonusLossPerSecond);
    if (_checkPoints.empty() || !_playerTransform) return;
    if (_distance > 0) {
        const float d = _playerTransform->position().z - ZOf(0);
        const float p = d < 0 ? 0.0f : d / _distance;
        // Progress is the furthest point reached, so walking back does not lower it. With a start
        // at z 10 and a distance of 400, a player at z 110 has 100 / 400 = 0.25 and a score of
        // 100.
        _curvalue = std::max(p, _curvaluePrev);
        if (Image* bar = _progressCur.get()) bar->SetFillAmount(_curvalue);
        if (Image* bar = _progressEmpty.get()) bar->SetFillAmount(1 - _curvalue);
        _curvaluePrev = _curvalue;
        _score = _distance * _curvalue;
    }
    if (GameObject* win = _winScreen.get()) {
        // The screen follows IsWin every frame: it gives way to the settings screen or an
        // advertisement and returns afterwards, and CloseWinScreen only has to clear the flag.
        const bool show = IsWin && !OverlayGate::IsUp(OverlayMember::SettingScreen) &&
                          !OverlayGate::IsUp(OverlayMember::AdPlaying);
        if (win->activeSelf() != show) win->SetActive(show);
    }
}

void CheckPointManager::ShowNewPointMessage() {
    if (isActiveAndEnabled()) StartRoutine(NewPointMessage());
}

Routine CheckPointManager::NewPointMessage() {
    Text* t = _newcheckpointText.get();
    if (t) Tween::Fade(t, 1.0f, _duration, true);
    co_await Wait::Seconds(_duration);
    // The reference is fetched again because the text may have been removed during the wait. The
    // wait lasts as long as the fade-in, so the fade-out begins when that ends.
    if ((t = _newcheckpointText.get())) Tween::Fade(t, 0.0f, _duration, true);
}

// A character with a RobloxController is moved by its controller; the transform is set directly
// only when there is none.
void CheckPointManager::ReturnPlayerTo(Vector3 position) {
    Transform* player = _playerTransform.get();
    if (!player) return;
    if (auto* motor = player->gameObject().GetComponent<RobloxController>())
        motor->ReturnToCheckPoint(position);
    else
        player->SetPosition(position);
}

void CheckPointManager::ReturnToCheckPoint() {
    if (!_playerTransform) return;
    int i = ActiveIndex();
    if (i < 0) i = 0;  // nothing touched yet: back to the start
    if (CheckPoint* cp = static_cast<size_t>(i) < _checkPoints.size() ? _checkPoints[i].get() : nullptr)
        ReturnPlayerTo(cp->transform().position());
}

void CheckPointManager::SelectCheckPoint(int index) {
    Transform* player = _playerTransform.get();
    if (!player) return;
    if (index < 0 || static_cast<size_t>(index) >= _checkPoints.size() || !_checkPoints[index]) {
        Log::Warning("CheckPointManager: there is no checkpoint {0}; ignored", index);
        return;
    }
    // Detached first, so the player no longer follows whatever it was attached to after the move.
    player->SetParent(nullptr, true);
    ReturnPlayerTo(_checkPoints[index]->transform().position());
    // Drops the furthest point reached, so the next Update takes progress from the new position,
    // even when that lies further back.
    _curvaluePrev = 0;
    GameHooks::Call(GameHooks::showFullscreenButton);
    if (OverlayGate::IsUp(OverlayMember::SettingScreen)) GameHooks::Call(GameHooks::switchSettingsScreen);
    // Any other index continues the same run, so a finish already reached neither wins nor pays
    // again.
    if (index == 0) {
        IsWin = false;
        _finishReached = false;  // a new run
    }
    // A touched finish has put itself to sleep, so a jump elsewhere must wake it. Only the first
    // finish in the list is handled.
    for (auto& c : _checkPoints)
        if (CheckPoint* cp = c.get(); cp && cp->IsFinish) {
            // Placed on the finish itself, it stays asleep: arriving by the menu is no win.
            if (cp != _checkPoints[index].get()) cp->gameObject().SetActive(true);
            break;
        }
}

// --- LevelConfig, WinScreen -------------------------------------------------------------

void LevelConfig::Fields(FieldVisitor& v) {
    v("GridStep", GridStep);
    v("START_PLAYER_YPOS", START_PLAYER_YPOS);
}

void LevelConfig::Awake() { PublishOrRemoveSelf(Instance, this, /*destroyObject=*/false); }

void LevelConfig::OnDestroy() { ClearIfSelf(Instance, this); }

void WinScreen::Fields(FieldVisitor& v) {
    v("_winScreen", _winScreen);
    v("_loseScreen", _loseScreen);
    v("_text0", _text0);
    v("_text1", _text1);
    v("_text2", _text2);
    v("_showTime", _showTime);
}

void WinScreen::Awake() { PublishOrRemoveSelf(Instance, this, /*destroyObject=*/false); }

void WinScreen::OnDestroy() { ClearIfSelf(Instance, this); }

// Fills the texts and resets the timer but opens nothing; ShowWinScreen or ShowLoseScreen does
// that, and neither of them hides the other.
void WinScreen::Show(const std::string& t0, const std::string& t1, const std::string& t2) {
    _showTimeCur = 0;
    if (Text* t = _text0.get()) t->text = t0;
    if (Text* t = _text1.get()) t->text = t1;
    if (Text* t = _text2.get()) t->text = t2;
}

void WinScreen::ShowWinScreen() {
    if (GameObject* g = _winScreen.get()) g->SetActive(true);
}

void WinScreen::ShowLoseScreen() {
    if (GameObject* g = _loseScreen.get()) g->SetActive(true);
}

}  // namespace brisko
