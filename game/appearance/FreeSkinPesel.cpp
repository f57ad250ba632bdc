/*
 * Runs the free hat offer, the drag-turned preview and the pedestal ring, three components that
 * share no state. The offer reads its mark from the save, hides itself once that mark is set, and
 * on the right reward equips the hat through SkinManager and stores the mark. The ring animates
 * between resting angles and keeps its pick in the prefs.
 */
#include "game/appearance/FreeSkinPesel.h"

#include <algorithm>

#include "engine/input/Devices.h"
#include "game/appearance/SkinManager.h"
#include "game/character/RobloxController.h"
#include "game/core/GameHooks.h"
#include "game/course/PlayerSave.h"

namespace brisko {

void FreeSkinPesel::Fields(FieldVisitor& v) {
    v("_isSetup", _isSetup);
    v("_activateButton", _activateButton);
    v("_screen", _screen);
    v("_bool", _bool);
}

void FreeSkinPesel::Start() {
    if (_bool && _activateButton) _activateButton->SetActive(false);
    StartRoutine(StartUp());
}

Routine FreeSkinPesel::StartUp() {
    // In the online scene loading waits for the controller, checked every 0.1 seconds; elsewhere
    // it starts at once.
    if (world().activeScene().name() == SkinManager::kOnlineScene)
        while (!RobloxController::Instance) co_await Wait::Seconds(0.1f);
    Load();
}

void FreeSkinPesel::Load() {
    // GetLoad reads the saved progress, so it goes through the save's queue instead of being
    // called directly.
    if (auto* save = PlayerSave::Instance.get()) save->ExecuteMyDelegateInQueue(this, [this] { GetLoad(); });
}

void FreeSkinPesel::Hide() {
    if (_activateButton) _activateButton->SetActive(false);
    if (_screen) _screen->SetActive(false);
}

void FreeSkinPesel::RecordTaken() {
    if (auto* save = PlayerSave::Instance.get()) {
        // GetLoad tests for exactly this value.
        save->Progress().freeskin = 1;
        save->Save();
    }
}

void FreeSkinPesel::GetLoad() {
    if (_isSetup) {
        Hide();
    } else {
        auto* save = PlayerSave::Instance.get();
        _isSetup = save && save->Progress().freeskin == 1;
        if (_isSetup) Hide();
    }
    if (_bool && _activateButton) _activateButton->SetActive(false);
}

void FreeSkinPesel::ShowReward() {
    _isSetup = true;
    if (GameHooks::showRewardedAd) GameHooks::showRewardedAd(kAdKey);
}

void FreeSkinPesel::OnReward(int, const std::string& key) {
    // The comparison is case-sensitive: the request goes out as "pesel", the reward must come back
    // as "Pesel".
    if (key != kRewardKey) return;
    Hide();
    if (auto* catalogue = SkinManager::Instance.get()) catalogue->EquipPesel();
    RecordTaken();
}

void FreeSkinPesel::HasPesel() {
    _isSetup = true;
    Hide();
    RecordTaken();
    if (_bool && _activateButton) _activateButton->SetActive(false);
}

void MenuModelRotation::Fields(FieldVisitor& v) {
    v("bodies", bodies);
    v("mouseSensitivity", mouseSensitivity);
    v("rotY", rotY);
}

void MenuModelRotation::OnDrag() {
    auto* mouse = Mouse::current();
    Drag(mouse ? mouse->delta().x : 0.0f);
}

void MenuModelRotation::Drag(float mouseX) {
    // With mouseX 10, sensitivity 1 and a frame of 0.02 s, rotY goes from 180 to 179.8.
    rotY -= mouseX * mouseSensitivity * Time::deltaTime();
    for (auto& t : bodies)
        if (t) t->SetRotation(Quaternion::Euler(0, rotY, 0));
}

void CharactersRing::Fields(FieldVisitor& v) {
    v("_pedestals", _pedestals);
    v("_time", _time);
}

void CharactersRing::Start() {
    int count = static_cast<int>(_pedestals.size());
    // Whole degrees: 8 pedestals give a step of 45. An empty ring gets 0, which avoids dividing by
    // zero.
    _angleStep = Vector3{0, count > 0 ? static_cast<float>(360 / count) : 0.0f, 0};
    _skinID = world().prefs().GetInt("PlatformSkinID", 0);
    transform().SetEulerAngles(Vector3{0, _angleStep.y * static_cast<float>(_skinID), 0});
    _curnAnngle = _destenationAnngle = transform().eulerAngles();
    // A full timer means no turn is running, so Update holds this pose and the first Turn is
    // accepted.
    _timeCur = _time;
}

void CharactersRing::Update() {
    _timeCur = std::min(_timeCur + Time::deltaTime(), _time);
    // A turn of no duration is finished at once.
    float k = _time > 0 ? std::clamp(_timeCur / _time, 0.0f, 1.0f) : 1.0f;
    transform().SetEulerAngles(_curnAnngle + (_destenationAnngle - _curnAnngle) * k);
}

void CharactersRing::Turn(int direction) {
    // Calls during a turn are dropped, so each turn starts from a resting angle.
    if (_timeCur < _time) return;
    int count = static_cast<int>(_pedestals.size());
    if (count == 0) return;  // nothing to turn to
    _timeCur = 0;
    _curnAnngle = _destenationAnngle = transform().eulerAngles();
    // The target is not wrapped: 315 plus 45 aims at 360, so Update goes on forward rather than
    // back to 0.
    _destenationAnngle.y += _angleStep.y * static_cast<float>(direction);
    // In C++ -1 % 4 is -1; adding the count and taking the remainder again gives 3, the last
    // pedestal.
    _skinID = ((_skinID + direction) % count + count) % count;
    world().prefs().SetInt("PlatformSkinID", _skinID);
}

void CharactersRing::Next() { Turn(+1); }
void CharactersRing::Prev() { Turn(-1); }

void CharactersRing::Zerable() {
    world().prefs().SetInt("PlatformCoins", 0);
    world().prefs().SetString("PlatformSkins", "");
}

}  // namespace brisko
