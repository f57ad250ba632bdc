// The bouncer: a trigger volume that throws the player's character up to its height,
// plays its animation and a bounce sound from a short-lived copy of a sound template.
#pragma once

#include <deque>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Engine.h"

namespace brisko {

class Animator;
class Collider;

class BriskoBouncer : public Component {
public:
    float jumpHeight() const { return _jumpHeight; }
    bool isDespawning() const { return _isDespawning; }
    /// Sound copies not yet removed, oldest first.
    size_t queuedSounds() const { return _audioSources.size(); }

    void Fields(FieldVisitor& v) override;

protected:
    void OnDisable() override;
    void OnDestroy() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    void PlaySound();
    Routine Despawn();
    void ClearSounds();

    float _jumpHeight = 15.0f;
    Ref<Animator> _animator;
    std::string _jumperName;  // clip name in the scene ("bounce")
    AudioClipPtr _jumper;
    TemplateRef _soundTemplate;
    std::deque<Ref<GameObject>> _audioSources;
    float _despawnTime = 2.0f;
    bool _isDespawning = false;
};

}  // namespace brisko
