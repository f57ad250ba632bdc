/*
 * Reacts to colliders entering and leaving a trigger: whatever enters sets the animation, but the
 * sound and the push are for the Player tag. PlaySound queues the copies it makes, and one Despawn
 * routine removes them from the front. ClearSounds ends both when the component is disabled or
 * destroyed.
 */
#include "game/course/BriskoBouncer.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "game/character/GroundCheck.h"
#include "game/character/RobloxController.h"

namespace brisko {

void BriskoBouncer::Fields(FieldVisitor& v) {
    v("_jumpHeight", _jumpHeight);
    v("_animator", _animator);
    const std::string before = _jumperName;
    v("_jumper", _jumperName);
    if (_jumperName != before) _jumper = nullptr;  // looked up again at the next bounce
    v("_soundTemplate", _soundTemplate);
    v("_despawnTime", _despawnTime);
}

void BriskoBouncer::OnTriggerEnter(Collider& other) {
    if (auto* animator = _animator.get()) animator->SetBool("Jump", true);
    if (!other.CompareTag("Player")) return;

    if (_soundTemplate) PlaySound();

    if (auto* motor = other.GetComponent<RobloxController>()) {
        motor->Push(transform().up(), _jumpHeight);
        // The throw must not be cut short by a ground contact in the next half second.
        if (auto* probe = other.GetComponent<GroundCheck>(); probe && probe->isActiveAndEnabled()) probe->Pause();
    }
}

void BriskoBouncer::OnTriggerExit(Collider&) {
    if (auto* animator = _animator.get()) animator->SetBool("Jump", false);
}

void BriskoBouncer::PlaySound() {
    if (!_jumper && !_jumperName.empty()) _jumper = AudioClips::Find(_jumperName);
    GameObject* copy = world().Instantiate(_soundTemplate, &transform());
    if (!copy) return;
    if (auto* source = copy->GetComponentInChildren<AudioSource>()) {
        source->SetClip(_jumper);
        if (source->isActiveAndEnabled() && _jumper) source->Play();
    }
    _audioSources.emplace_back(copy);
    if (!_isDespawning) StartRoutine(Despawn());
}

Routine BriskoBouncer::Despawn() {
    _isDespawning = true;
    // One copy goes per wait, not each at its own age: with 2 seconds, copies made at 0, 0.5 and 1
    // go at about 2, 4 and 6. The loop also picks up copies queued while it waits.
    while (!_audioSources.empty()) {
        co_await Wait::Seconds(_despawnTime);
        if (_audioSources.empty()) break;
        Ref<GameObject> oldest = _audioSources.front();
        _audioSources.pop_front();
        if (oldest) world().Destroy(oldest.get());
    }
    _isDespawning = false;
}

void BriskoBouncer::ClearSounds() {
    StopAllRoutines();
    // A stopped Despawn never reaches its last line, so the flag is cleared here; left set, no
    // later bounce would start the removal again.
    _isDespawning = false;
    for (auto& copy : _audioSources)
        if (copy) world().Destroy(copy.get());
    _audioSources.clear();
}

void BriskoBouncer::OnDisable() { ClearSounds(); }

void BriskoBouncer::OnDestroy() { ClearSounds(); }

}  // namespace brisko
