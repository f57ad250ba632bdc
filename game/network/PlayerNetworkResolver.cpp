/*
 * Ties a networked avatar to its name, look, movement and save. The owning client writes the
 * synced fields, the validators set in the constructor check them, and the change handlers apply
 * them to the copies other processes draw; most handlers return early for the owner, which has
 * applied the value itself. LocalUser holds one world's name and local avatar, so a name set
 * before the avatar exists is picked up in OnStartLocalPlayer. That method also asks for the save,
 * turns on the control components, and only then wires menus and appearance.
 */
#include "game/network/PlayerNetworkResolver.h"

#include <cmath>

#include "engine/input/PlayerInput.h"
#include "engine/net/Transport.h"
#include "engine/physics/CharacterController.h"
#include "game/ads/AdsManager.h"
#include "game/appearance/ModelSkiinManager.h"
#include "game/appearance/SkinManager.h"
#include "game/character/AnimatorController.h"
#include "game/character/CameraView.h"
#include "game/character/GroundCheck.h"
#include "game/character/LocalPlayerSetup.h"
#include "game/character/RobloxController.h"
#include "game/core/GameHooks.h"
#include "game/network/Chat.h"
#include "game/network/ChatOnHead.h"
#include "game/network/NameRules.h"
#include "game/ui/SettingScreen.h"

namespace brisko {

namespace {
// Prefs key of this client's save key; without an entry no save is asked for.
const std::string kGuidKey = "user_guid";

// The local user's name and player copy of one world.
struct LocalUser : WorldSystem {
    std::string _uname;
    Ref<PlayerNetworkResolver> local;
    // Made on first use, so a name can be set before any avatar has started.
    static LocalUser& Of(World& w) {
        if (auto* s = w.GetSystem<LocalUser>()) return *s;
        return *w.AddSystem(std::make_unique<LocalUser>());
    }
};
}  // namespace

PlayerNetworkResolver::PlayerNetworkResolver() {
    syncDirection = SyncDirection::ClientToServer;
    RegisterCommand("TryGetSave", &PlayerNetworkResolver::CmdTryGetSave);
    RegisterRpc("TRPC_ApplySavesFromServer", &PlayerNetworkResolver::TRPC_ApplySavesFromServer);
    // What a peer sends is checked before anything is applied or passed on: a refused
    // value drops the sender.
    username.SetValidator([](const std::string& n) { return NameRules::IsClean(n); });
    // y must be exactly 0, as OnMove writes it. The length limit is compared squared, which saves
    // a square root.
    AxisMove.SetValidator([](const Vector3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && v.y == 0.0f &&
               v.x * v.x + v.z * v.z <= AnimatorController::kMaxRemoteAxis * AnimatorController::kMaxRemoteAxis;
    });
    n_blend.SetValidator([](const float& b) { return std::isfinite(b) && b >= -1.0f && b <= 1.0f; });
    skin_data.SetValidator([](const std::string& s) {
        if (s.empty()) return true;
        // The size is tested before parsing, so an oversized text costs no parse.
        if (s.size() > kMaxSkinData) return false;
        SkinsInfo parsed;
        std::string error;
        return SkinsInfo::Parse(s, parsed, error);
    });
}

std::string PlayerNetworkResolver::LocalUserName(World& world) { return LocalUser::Of(world)._uname; }

// Stores the name even with no local avatar yet. The cleaning matters: the username validator
// refuses a name that Clean would change, and a refusal drops the sender.
void PlayerNetworkResolver::SetLocalUserName(World& world, const std::string& name) {
    LocalUser& user = LocalUser::Of(world);
    user._uname = NameRules::Clean(name);
    if (PlayerNetworkResolver* p = user.local.get()) {
        p->username = user._uname;
        // The owner runs no change handler of its own (unless it is also the server): the
        // chat's local name and the local label follow here.
        p->OnLocalNameChanged();
    }
}

void PlayerNetworkResolver::OnLocalNameChanged() {
    Chat::localPlayerName = username.get();
    if (ChatOnHead* label = nameField.get()) label->Init(username.get(), netId(), true, false);
}

PlayerNetworkResolver* PlayerNetworkResolver::CurrentLocalPlayer(World& world) { return LocalUser::Of(world).local.get(); }

void PlayerNetworkResolver::Fields(FieldVisitor& v) {
    // The base class has fields of its own to visit; without this call they would be left out.
    NetworkBehaviour::Fields(v);
    v("_modelSkinManager", _modelSkinManager);
    v("_characterController", _characterController);
    v("_robloxController", _robloxController);
    v("_groundCheck", _groundCheck);
    v("_animatorController", _animatorController);
    v("TPSTemplate", TPSTemplate);
    v("FPSTemplate", FPSTemplate);
    v("_cameraCenterTPS", _cameraCenterTPS);
    v("_cameraCenterFPS", _cameraCenterFPS);
    v("_cameraView", _cameraView);
    v("_inputs", _inputs);
    v("PCLook", PCLook);
    v("MobileLook", MobileLook);
    v("_modelDirection", _modelDirection);
    v("_playerSounds", _playerSounds);
    v("nameField", nameField);
}

bool PlayerNetworkResolver::IsMoving() const {
    const Vector3 a = AxisMove.get();
    // Squared length against 1e-6: an axis no longer than 0.001 counts as standing still.
    return a.x * a.x + a.z * a.z > 1e-6f;
}

void PlayerNetworkResolver::Awake() {
    // The label stays hidden until OnStartClient shows it and fills in the name.
    if (ChatOnHead* label = nameField.get()) label->gameObject().SetActive(false);
}

void PlayerNetworkResolver::Start() { TransportLog::Tally("avatars set up", "", LogLevel::Info, "Конфигурация под АВАТАРА отсюда"); }

void PlayerNetworkResolver::OnStartClient() {
    // Another player's copy follows the synced values, so just its animator is turned on here; the
    // motor, camera view and inputs are left to OnStartLocalPlayer.
    if (!isLocalPlayer()) {
        if (AnimatorController* anim = _animatorController.get()) {
            anim->IsLocalPlayer = false;
            anim->SetEnabled(true);
        }
    }
    if (ChatOnHead* label = nameField.get()) {
        label->gameObject().SetActive(true);
        label->Init(username, netId(), isLocalPlayer(), true);
    }
}

void PlayerNetworkResolver::OnStartLocalPlayer() {
    currentLocalPlayer = Ref<PlayerNetworkResolver>(this);
    LocalUser& user = LocalUser::Of(world());
    // From here SetLocalUserName reaches this avatar as well. Before, it could only store the
    // name, which the next line fetches.
    user.local = Ref<PlayerNetworkResolver>(this);
    username = user._uname;
    Log::Info("Конфигурация под Локального Игрока отсюда");
    IPrefsStore& prefs = world().prefs();
    // Nothing below waits for the answer. It comes through TRPC_ApplySavesFromServer, and only if
    // the server has a save under that key.
    if (prefs.HasKey(kGuidKey)) TryGetSave(prefs.GetString(kGuidKey));
    Chat::RegisterLocalPlayer(netId(), username);

    // Each part may be unset; a missing one is skipped and the others still start.
    if (auto* c = _characterController.get()) c->SetEnabled(true);
    if (auto* m = _robloxController.get()) m->SetEnabled(true);
    if (auto* v = _cameraView.get()) v->SetEnabled(true);
    if (auto* i = _inputs.get()) i->SetEnabled(true);
    if (auto* g = _groundCheck.get()) g->SetEnabled(true);
    if (AnimatorController* anim = _animatorController.get()) {
        // The flag and the listener are set before the animator is enabled, so both are in place
        // when it starts to run as the local player's.
        anim->IsLocalPlayer = true;
        anim->MovingStateChange.AddListener(this, [this](bool state) { OnLocalplayerChangeMoveState(state); });
        anim->SetEnabled(true);
    }

    LocalCharacter c;
    c.motor = _robloxController.get();
    c.cameraView = _cameraView.get();
    c.inputs = _inputs.get();
    c.cameraCenterTPS = _cameraCenterTPS.get();
    c.cameraCenterFPS = _cameraCenterFPS.get();
    c.TPSTemplate = TPSTemplate;
    c.FPSTemplate = FPSTemplate;
    c.PCLook = PCLook;
    c.MobileLook = MobileLook;
    c.online = true;
    // c also carries the results back: TPS and FPS are read from it afterwards, so those reads
    // must stay below this call. WireMenus must follow too, since the chat's listener on the menu
    // key belongs behind the one added in this set-up.
    LocalPlayerSetup::Run(world(), c);
    TPS = Ref<GameObject>(c.TPS);
    FPS = Ref<GameObject>(c.FPS);
    WireMenus();

    if (ChatOnHead* label = nameField.get()) label->Init(username, netId(), true, false);

    if (SkinManager* skins = SkinManager::Instance.get()) {
        skins->OnSkinInfoChanged.AddListener(this, [this](std::string text) { GetUserSkin(text); });
        // A catalogue that announced before this copy existed: publish what it holds now.
        if (!SkinManager::Info().sexes.empty()) GetUserSkin(SkinManager::Info().ToJson());
    }
}

void PlayerNetworkResolver::WireMenus() {
    RobloxController* motor = _robloxController.get();
    // Without a motor nothing is wired, the settings and ads listeners included.
    if (!motor) return;
    // The settings screen took the menu key in the shared set-up; the chat closes after it.
    motor->OnEscDown.AddListener(this, [] { GameHooks::closeChat(); });
    // The listener takes no state, so a switch in either direction closes the chat.
    if (SettingScreen* screen = SettingScreen::Instance.get())
        screen->OnStateSwitched.AddListener(this, [] { GameHooks::closeChat(); });
    if (AdsManager* ads = AdsManager::Instance.get())
        ads->OnAdsSwitched.AddListener(this, [] { GameHooks::closeChat(); });
    motor->OnEnterDown.AddListener(this, [] { GameHooks::openChat(); });
}

void PlayerNetworkResolver::OnStopLocalPlayer() { Log::Info("Try save data about player"); }

void PlayerNetworkResolver::OnStopServer() { Log::Info("Save user settings by it GUID"); }

// --- local writes ----------------------------------------------------------------------

void PlayerNetworkResolver::OnMove(const CallbackContext& context) {
    const Vector2 v = context.ReadValue<Vector2>();
    // The flat input is laid on the ground plane: its y becomes z and the height stays 0, which
    // the AxisMove validator demands. Input (0.6, 0.8) gives (0.6, 0, 0.8).
    AxisMove = Vector3{v.x, 0.0f, v.y};
}

void PlayerNetworkResolver::OnDied(bool newval) {
    IsDied = newval;
    // The owner plays the sound here, because OnDiedChanged returns early for the local player.
    if (IsDied.get())
        if (PlayerSounds* s = _playerSounds.get()) s->PlayDie();
}

void PlayerNetworkResolver::OnLocalplayerChangeMoveState(bool state) {
    // The state is published as the grounded flag, and the sound call then reads it back from the
    // synced field.
    n_IsGrounded = state;
    if (PlayerSounds* s = _playerSounds.get()) s->PlayJumpLand(n_IsGrounded);
}

void PlayerNetworkResolver::GetUserSkin(const std::string& skindata) {
    skin_data = skindata;
    SkinsInfo parsed;
    std::string error;
    if (!SkinsInfo::Parse(skindata, parsed, error)) {
        TransportLog::Tally("appearances refused", "", LogLevel::Warning, Format("Appearance not applied: {0}", error));
        return;
    }
    // Reached only by a record that parsed, so a bad one leaves the last look in place. The model
    // is dressed here because OnSkinChanged skips the local player.
    _info = parsed;
    if (ModelSkiinManager* m = _modelSkinManager.get()) m->EquipSkin(_info);
}

void PlayerNetworkResolver::ApplySkin(const SkinsInfo& info) {
    // Dresses the model alone: _info and skin_data stay as they are, so the look is not sent to
    // other processes.
    if (ModelSkiinManager* m = _modelSkinManager.get()) m->EquipSkin(info);
}

void PlayerNetworkResolver::TryGetSave(const std::string& guid) { SendCommand("TryGetSave", guid); }

// --- change handlers ---------------------------------------------------------------------

void PlayerNetworkResolver::OnPlayerNameChanged(const std::string&, const std::string& newname) {
    TransportLog::Tally("names set", "", LogLevel::Info, Format("Set user name {0}", newname));
    // Every process that draws players labels the others, a host as well.
    if (isClient() && !isLocalPlayer()) {
        if (ChatOnHead* label = nameField.get()) label->Init(newname, netId(), false, false);
    }
    if (isLocalPlayer()) Chat::localPlayerName = newname;
    // The registry is keyed by netId, so a rename overwrites the entry that ObstacleNetworkManager
    // made when the player was added, and its erase on disconnect still finds it.
    if (isServer()) Chat::connNames[netId()] = newname;
}

void PlayerNetworkResolver::OnAxisChanged(const Vector3&, const Vector3& newval) {
    // The local avatar follows its own input; the synced axis is for the copies that have none.
    if (isLocalPlayer()) return;
    if (ModelDirection* d = _modelDirection.get()) d->OnAvatarMove(newval);
    if (AnimatorController* anim = _animatorController.get()) anim->SetRemoteAxisMove(newval);
}

void PlayerNetworkResolver::OnDiedChanged(const bool&, const bool& newval) {
    if (isLocalPlayer()) return;
    IsDied = newval;
    if (newval)
        if (PlayerSounds* s = _playerSounds.get()) s->PlayDie();
}

void PlayerNetworkResolver::OnGroundChanged(const bool&, const bool& newval) {
    if (!isLocalPlayer())
        if (AnimatorController* anim = _animatorController.get()) anim->IsGrounded = newval;
    if (PlayerSounds* s = _playerSounds.get()) s->PlayJumpLand(newval);
}

void PlayerNetworkResolver::OnBlendChanged(const float&, const float& newval) {
    if (isLocalPlayer()) return;
    if (AnimatorController* anim = _animatorController.get()) anim->SetBlend(newval);
}

void PlayerNetworkResolver::OnSkinChanged(const std::string& olddata, const std::string& newdata) {
    // A server without a client draws nothing, so it skips the work, while a host goes on. An
    // unchanged record needs no new dressing, and the owner was dressed in GetUserSkin.
    if ((isServer() && !isClient()) || olddata == newdata || isLocalPlayer()) return;
    SkinsInfo parsed;
    std::string error;
    if (!SkinsInfo::Parse(newdata, parsed, error)) return;  // an empty record before the first one
    _info = parsed;
    if (ModelSkiinManager* m = _modelSkinManager.get()) m->EquipSkin(_info);
}

// --- save lookup -------------------------------------------------------------------------

bool PlayerNetworkResolver::IsSaveKey(const std::string& key) {
    // The usual text form of a GUID: groups of 8, 4, 4, 4 and 12 hex digits, 32 in all, plus 4
    // dashes, make 36 characters. The dashes therefore sit at indexes 8, 13, 18 and 23.
    if (key.size() != 36) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // A dash is accepted only at those four places and a hex digit, in either case, at the
        // others. The cast is needed because isxdigit is undefined for negative char values.
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

void PlayerNetworkResolver::CmdTryGetSave(std::string guid) {
    const ConnectionId from = commandSender();
    // The server's store holds its own settings too: only save keys are answered, one
    // save per connection, and never a save another player's connection holds.
    if (!IsSaveKey(guid)) {
        TransportLog::Tally("save lookups refused", "not a save key", LogLevel::Warning,
                            Format("Save lookup refused for connection {0}: not a save key", from));
        return;
    }
    // Asking again for the same key passes; a different one is refused once a key has been
    // accepted.
    if (!User_GUID.empty() && User_GUID != guid) {
        TransportLog::Tally("save lookups refused", "another save before", LogLevel::Warning,
                            Format("Save lookup refused for connection {0}: it asked for another save before", from));
        return;
    }
    // Looks through the other avatars in this world, so a key is held for as long as the avatar
    // that claimed it is found here.
    for (auto* other : world().FindObjectsOfType<PlayerNetworkResolver>())
        if (other != this && other->User_GUID == guid && other->isServer()) {
            TransportLog::Tally("save lookups refused", "in use", LogLevel::Warning,
                                Format("Save lookup refused for connection {0}: that save is in use by another player", from));
            return;
        }
    // Claimed before the store is read: a key with no save behind it still uses up this
    // connection's one choice.
    User_GUID = guid;
    IPrefsStore& prefs = world().prefs();
    // With nothing stored under the key no reply is sent, and the client is not told.
    if (prefs.HasKey(guid)) SendTargetRpc(from, "TRPC_ApplySavesFromServer", prefs.GetString(guid));
}

void PlayerNetworkResolver::TRPC_ApplySavesFromServer(std::string) { Log::Info("Apply data from server"); }

}  // namespace brisko
