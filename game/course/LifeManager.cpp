/*
 * Keeps a heart count and a dead flag, and derives the die screen from them. A kill volume sets
 * the flag through PlayerDead, Update shows the screen while it is set, and Respawn or Restart
 * clears it and asks CheckPointManager to move the player. MinusLife pays a heart before
 * respawning, while a "Life" reward respawns without paying.
 */
#include "game/course/LifeManager.h"

#include "engine/physics/Collider.h"
#include "game/character/RobloxController.h"
#include "game/core/GameHooks.h"
#include "game/core/OverlayGate.h"
#include "game/course/CheckPoint.h"

namespace brisko {

namespace {
// Update calls this each frame, so SetActive is reached only when the state really changes. An
// unassigned object is skipped.
void Show(const Ref<GameObject>& go, bool shown) {
    if (GameObject* g = go.get(); g && g->activeSelf() != shown) g->SetActive(shown);
}
}  // namespace

void LifeManager::Fields(FieldVisitor& v) {
    v("_life", _life);
    v("_lifeGOs", _lifeGOs);
    v("_dieStreen", _dieStreen);
    v("_respButton", _respButton);
    v("_reloadButton", _reloadButton);
}

void LifeManager::Awake() {
    PublishNewest(Instance, this);
    // The callback captures this, so OnDestroy must erase the entry or it would outlive the object
    // it reads.
    GameHooks::pointerWanted[this] = [this] {
        GameObject* die = _dieStreen.get();
        return die && die->activeInHierarchy();
    };
}

void LifeManager::OnDestroy() {
    GameHooks::pointerWanted.erase(this);
    ClearIfSelf(Instance, this);
}

void LifeManager::Update() {
    // The two conditions are opposites: with a heart left the respawn button shows, with none the
    // reload button.
    Show(_respButton, _life > 0);
    Show(_reloadButton, _life <= 0);
    // The settings screen or an advertisement only hides the die screen. _isDead stays set, so it
    // returns once they close.
    Show(_dieStreen, _isDead && !OverlayGate::IsUp(OverlayMember::SettingScreen) &&
                         !OverlayGate::IsUp(OverlayMember::AdPlaying));
}

void LifeManager::RefreshHearts() {
    for (auto& h : _lifeGOs) Show(h, false);
    // The size test allows for fewer heart objects than lives. Going from 3 lives to 2 leaves
    // indexes 0 and 1 shown.
    for (int i = 0; i < _life && static_cast<size_t>(i) < _lifeGOs.size(); ++i) Show(_lifeGOs[i], true);
}

void LifeManager::MinusLife() {
    // With no heart to pay, nothing happens and a dead player stays dead; Restart refills the
    // hearts.
    if (_life <= 0) return;
    _life -= 1;
    RefreshHearts();
    Respawn();
}

void LifeManager::Respawn() {
    _isDead = false;
    if (CheckPointManager* m = CheckPointManager::Instance.get()) m->ReturnToCheckPoint();
}

void LifeManager::Restart() {
    _life = kLives;
    _isDead = false;
    RefreshHearts();
    if (CheckPointManager* m = CheckPointManager::Instance.get()) m->SelectCheckPoint(0);
}

void LifeManager::ShowRewardForLife() {
    _isMyReward = true;
    if (GameHooks::showRewardedAd) GameHooks::showRewardedAd("");
}

void LifeManager::OnRewarded(int count, const std::string& key) {
    // A living player has nowhere to be brought back to.
    if (key == "Life" && _isDead) Respawn();
}

void DieCollider::OnTriggerEnter(Collider& other) {
    GameObject& who = other.gameObject();
    if (!who.CompareTag("Player")) return;
    // Something tagged as the player that is not a character has nothing to kill.
    auto* motor = who.GetComponent<RobloxController>();
    if (!motor) return;
    // Marked dead before OnDie is raised, so its listeners already see isDead() as true. Without a
    // LifeManager the event is still raised.
    if (LifeManager* lives = LifeManager::Instance.get()) lives->PlayerDead();
    // A carrier must not keep moving the body.
    who.transform().SetParent(nullptr, true);
    motor->OnDie.Invoke(true);
}

}  // namespace brisko
