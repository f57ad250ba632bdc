// Lives, death and the way back: kill volumes mark the player dead; the die screen spends
// a heart, watches an advertisement or starts the course over.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace brisko {

class Collider;

class LifeManager : public Component {
public:
    static inline Ref<LifeManager> Instance;
    static constexpr int kLives = 3;

    void PlayerDead() { _isDead = true; }
    void MinusLife();
    void Respawn();
    void Restart();
    void ShowRewardForLife();
    void OnRewarded(int count, const std::string& key);

    int lives() const { return _life; }
    bool isDead() const { return _isDead; }
    bool isMyReward() const { return _isMyReward; }
    /// The die screen's two ways back: spend a heart, start over.
    GameObject* respawnButton() const { return _respButton.get(); }
    GameObject* reloadButton() const { return _reloadButton.get(); }
    GameObject* dieScreen() const { return _dieStreen.get(); }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void RefreshHearts();

    int _life = kLives;
    std::vector<Ref<GameObject>> _lifeGOs;
    Ref<GameObject> _dieStreen;
    Ref<GameObject> _respButton;
    Ref<GameObject> _reloadButton;
    bool _isDead = false;
    bool _isMyReward = false;
};

/// A kill volume: a character tagged "Player" that enters it dies where it is.
class DieCollider : public Component {
protected:
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace brisko
