/*
 * Counts fixed steps on the owning client and, once the time is up, sends a command with the
 * object's net id; the server looks the id up, checks it and destroys the object.
 */
#include "game/network/JumperAudio.h"

#include "engine/net/NetworkIdentity.h"
#include "engine/net/NetworkManager.h"

namespace brisko {

JumperAudio::JumperAudio() { RegisterCommand("CmdDestroyObject", &JumperAudio::CmdDestroyObject); }

void JumperAudio::Fields(FieldVisitor& v) {
    NetworkBehaviour::Fields(v);
    v("_despawnTime", _despawnTime);
    v("_despawnTimeCur", _despawnTimeCur);
}

void JumperAudio::FixedUpdate() {
    if (!isOwned()) return;
    // The counter must exceed the limit, not just reach it: with a limit of 2 and steps of 0.5 it
    // grows to 2.5 in five steps, and the sixth sends the first request.
    if (_despawnTimeCur <= _despawnTime) {
        _despawnTimeCur += Time::fixedDeltaTime();
        return;
    }
    DestroyObject(&gameObject());  // asked again every step until the object is gone
}

void JumperAudio::DestroyObject(GameObject* obj) {
    NetworkManager* m = manager();
    if (!m || !m->isClient()) {
        Log::Warning("CmdDestroyObject: no active client, nothing sent");
        return;
    }
    auto* id = obj ? obj->GetComponent<NetworkIdentity>() : nullptr;
    // Only the id travels; a null object or one without an identity goes out as 0.
    SendCommand("CmdDestroyObject", id ? id->netId() : uint32_t{0});
}

void JumperAudio::CmdDestroyObject(uint32_t obj) {
    if (!isServer()) {
        Log::Error("Command CmdDestroyObject called on client.");
        return;
    }
    NetworkManager* m = manager();
    NetworkIdentity* target = m ? m->FindIdentity(obj) : nullptr;
    if (!target) return;  // gone already
    // Only this component's own object, owned by the caller, may be removed this way.
    if (target != identity() || target->connectionToClient() != commandSender()) {
        Log::Warning("CmdDestroyObject from connection {0} refused: object {1} is not its own", commandSender(), obj);
        return;
    }
    m->Destroy(&target->gameObject());
}

}  // namespace brisko
