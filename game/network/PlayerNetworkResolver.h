// The networked player: the state other players must see of a character (name, movement
// input, death and grounded flags, animation blend, appearance) as synchronised variables
// written by the owning client, applied to the other copies; the set-up that makes the
// local player's own copy playable; and the save lookup.
#pragma once

#include <string>

#include "engine/input/InputActions.h"
#include "engine/core/Engine.h"
#include "engine/net/NetworkBehaviour.h"
#include "game/appearance/SkinsInfo.h"

namespace brisko {

class AnimatorController;
class CameraView;
class CharacterController;
class ChatOnHead;
class GroundCheck;
class ModelDirection;
class ModelSkiinManager;
class PlayerInput;
class PlayerSounds;
class RobloxController;

class PlayerNetworkResolver : public NetworkBehaviour {
public:
    PlayerNetworkResolver();

    /// The local user's chosen name (cleaned); writing it renames the local player's copy.
    /// Kept per world: a world is one game (tests run several in one process).
    static std::string LocalUserName(World& world);
    static void SetLocalUserName(World& world, const std::string& name);
    /// The world's local player's own copy, from its start on (never cleared).
    static PlayerNetworkResolver* CurrentLocalPlayer(World& world);
    /// The last local player's copy of the process.
    static inline Ref<PlayerNetworkResolver> currentLocalPlayer;

    /// Longest text of a skin info string taken from a peer.
    static constexpr size_t kMaxSkinData = 4096;

    // Scene settings.
    TemplateRef TPSTemplate;
    TemplateRef FPSTemplate;
    Ref<GameObject> TPS;
    Ref<GameObject> FPS;
    std::string PCLook = "Player/Look";
    std::string MobileLook = "PlayerMobile/Look";

    // Synchronised, in this order (the change-mask bits).
    SyncVar<std::string> username{this, "", &PlayerNetworkResolver::OnPlayerNameChanged};
    SyncVar<Vector3> AxisMove{this, Vector3{}, &PlayerNetworkResolver::OnAxisChanged};
    SyncVar<bool> IsDied{this, false, &PlayerNetworkResolver::OnDiedChanged};
    SyncVar<bool> n_IsGrounded{this, true, &PlayerNetworkResolver::OnGroundChanged};
    SyncVar<float> n_blend{this, 0.0f, &PlayerNetworkResolver::OnBlendChanged};
    SyncVar<std::string> skin_data{this, "", &PlayerNetworkResolver::OnSkinChanged};

    /// Server side: the save key last received from this object's client.
    std::string User_GUID;

    const std::string& UserName() const { return username.get(); }
    const SkinsInfo& info() const { return _info; }
    ChatOnHead* nameLabel() const { return nameField.get(); }
    /// Whether this copy walks: its movement input is not zero.
    bool IsMoving() const;

    void OnMove(const CallbackContext& context);
    void OnDied(bool newval);
    void OnLocalplayerChangeMoveState(bool state);
    void GetUserSkin(const std::string& skindata);
    void ApplySkin(const SkinsInfo& info);
    void TryGetSave(const std::string& guid);

    /// A save key the server answers: a GUID in its usual text form.
    static bool IsSaveKey(const std::string& key);

    void OnStartClient() override;
    void OnStartLocalPlayer() override;
    void OnStopLocalPlayer() override;
    void OnStopServer() override;

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;

private:
    void OnPlayerNameChanged(const std::string& oldname, const std::string& newname);
    void OnAxisChanged(const Vector3& oldval, const Vector3& newval);
    void OnDiedChanged(const bool& oldval, const bool& newval);
    void OnGroundChanged(const bool& oldval, const bool& newval);
    void OnBlendChanged(const float& oldval, const float& newval);
    void OnSkinChanged(const std::string& olddata, const std::string& newdata);
    void CmdTryGetSave(std::string guid);
    void TRPC_ApplySavesFromServer(std::string data);
    void WireMenus();
    void OnLocalNameChanged();

    SkinsInfo _info;
    Ref<ModelSkiinManager> _modelSkinManager;
    Ref<CharacterController> _characterController;
    Ref<RobloxController> _robloxController;
    Ref<GroundCheck> _groundCheck;
    Ref<AnimatorController> _animatorController;
    Ref<Transform> _cameraCenterTPS;
    Ref<Transform> _cameraCenterFPS;
    Ref<CameraView> _cameraView;
    Ref<PlayerInput> _inputs;
    Ref<ModelDirection> _modelDirection;
    Ref<PlayerSounds> _playerSounds;
    Ref<ChatOnHead> nameField;
};

/// A networked component with no state and no messages.
class PlayerBehaviour : public NetworkBehaviour {};

}  // namespace brisko
