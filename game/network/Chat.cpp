/*
 * Carries a chat line from a client to the server and back out to the clients. SendChatMessage
 * cleans the text and calls CmdSend; the server there settles who is speaking, charges the
 * sender's budget, cleans the text again and relays it through RpcReceive, which raises the events
 * the panel and the head labels listen to. The server repeats the cleaning because it cannot rely
 * on what a client did. Names come from connNames, so a player must be entered there before a line
 * of theirs is relayed.
 */
#include "game/network/Chat.h"

#include "engine/core/Singleton.h"
#include "engine/input/InputSystem.h"
#include "engine/net/NetworkIdentity.h"
#include "engine/net/NetworkManager.h"
#include "engine/ui/Utf8.h"
#include "game/network/CensoredList.h"
#include "game/network/ObstacleNetworkManager.h"

namespace brisko {

using Censored::CensoredList;

Chat::Chat() {
    // A count is never negative, nor more than a server could hold.
    playercount.SetValidator([](const int& n) { return n >= 0 && n <= 1000000; });
    // The chat object belongs to no client: anyone may send; the server decides who it was.
    RegisterCommand("CmdSend", &Chat::CmdSend, CommandAuthority::Anyone);
    RegisterRpc("RpcReceive", &Chat::RpcReceive);
    RegisterRpc("TargetChatRefused", &Chat::TargetChatRefused);
}

void Chat::Fields(FieldVisitor& v) {
    NetworkBehaviour::Fields(v);
    v("OnChatMessage", OnChatMessage);
    v("OnChatMessageExtend", OnChatMessageExtend);
    v("OnMessageSubmitting", OnMessageSubmitting);
    v("ChatUsersChanged", ChatUsersChanged);
    v("OnChatRefused", OnChatRefused);
    v("_inputField", _inputField);
}

void Chat::RegisterLocalPlayer(uint32_t netID, const std::string& name) {
    playerNetID = netID;
    localPlayerName = name;
}

void Chat::Awake() { PublishNewest(Instance, this); }

void Chat::OnDestroy() { ClearIfSelf(Instance, this); }

// Names and budgets from an earlier server run are dropped first, since the name registry is
// static and outlives the object. The count is read once before listening, because the event
// reports only later changes.
void Chat::OnStartServer() {
    connNames.clear();
    _budgets.clear();
    if (auto* m = ObstacleNetworkManager::singleton.get()) {
        playercount = m->CurrentPlayersCount();
        m->ServerPlayerCountChanged.AddListener(this, [this](int n) { UpdateUsersCount(n); });
    }
    // A budget lives as long as its connection; without this the map would grow with each client
    // that ever wrote.
    if (NetworkManager* m = manager())
        _disconnectListener = m->serverDisconnected.AddListener(this, [this](ConnectionId c) { _budgets.erase(c); });
}

void Chat::OnStopServer() {
    if (NetworkManager* m = manager()) m->serverDisconnected.RemoveListener(_disconnectListener);
    _budgets.clear();
}

std::string Chat::PrepareOutgoing(const std::string& message) {
    if (Censored::IsNullOrWhiteSpace(message)) return {};
    return CensoredList::ReplaceText(Censored::Trim(message));
}

// The order matters: sanitizing comes first so the later steps work on valid UTF-8, and the cut
// goes through PrefixBytes because resize counts bytes and could split a character. The last trim
// removes a space that the cut may have left at the end. An empty result means there is nothing to
// relay.
std::string Chat::PrepareRelayed(const std::string& message) {
    std::string text = Censored::Trim(utf8::Sanitize(message));
    if (text.empty()) return {};
    text.resize(utf8::PrefixBytes(text, kMaxMessageLength));
    return Censored::Trim(CensoredList::ReplaceText(text));
}

std::string Chat::ChatLine(const std::string& playerName, const std::string& message) {
    const char* open = playerName == localPlayerName ? "<color=red>" : "<color=blue>";
    return open + EscapeRichText(playerName) + ":</color> " + EscapeRichText(message);
}

void Chat::SendChatMessage(std::string message) {
    const std::string text = PrepareOutgoing(message);
    if (!text.empty()) SendCommand("CmdSend", text, playerNetID);
    // Raised for blank input too, so the panel still empties its input line and restores the
    // focus.
    OnMessageSubmitting.Invoke();
}

void Chat::OnEndEdit(std::string input) {
    // A lost focus also ends the edit; only Enter sends.
    InputSystem* in = InputSystem::Current();
    if (!in) return;
    Keyboard& kb = in->keyboard();
    if (!kb.WasPressedThisFrame("enter") && !kb.WasPressedThisFrame("numpadEnter")) return;
    SendChatMessage(std::move(input));
}

void Chat::OnEndEdit() {
    if (InputField* f = _inputField.get()) SendChatMessage(f->text());
}

// A token bucket per connection: time since the last attempt refills it up to kRateBurst, and an
// accepted message costs one token. With 1.5 tokens a message passes and leaves 0.5; the next is
// refused until another 0.5 has flowed in. Refused attempts cost no tokens but count towards the
// drop, and one accepted message resets that count.
bool Chat::TakeBudget(ConnectionId conn) {
    const double now = world().time().unscaledTime;
    auto [it, fresh] = _budgets.try_emplace(conn);
    SenderBudget& b = it->second;
    // A new entry starts its clock now, so the first refill adds nothing.
    if (fresh) b.last = now;
    if (b.dropped) return false;  // the rest of its last batch
    b.tokens = std::min(kRateBurst, b.tokens + static_cast<float>(now - b.last) * kRatePerSecond);
    b.last = now;
    if (b.tokens >= 1.0f) {
        b.tokens -= 1.0f;
        b.refusedInRow = 0;
        return true;
    }
    if (++b.refusedInRow >= kRefusalsBeforeDrop) {
        Log::Warning("<color=cyan>[Chat]</color> connection {0} keeps flooding the chat, dropped", conn);
        // Set before Disconnect, whose listener erases this entry; b must not be touched after
        // that call.
        b.dropped = true;
        if (NetworkManager* m = manager()) m->Disconnect(conn);
        return false;
    }
    SendTargetRpc(conn, "TargetChatRefused", std::string("Too many messages, wait a moment"));
    return false;
}

void Chat::CmdSend(std::string message, uint32_t sender) {
    // The sender is the connection's own player, whatever number the client wrote.
    const ConnectionId conn = commandSender();
    uint32_t own = 0;
    if (NetworkManager* m = manager())
        if (GameObject* player = m->PlayerOf(conn))
            if (auto* id = player->GetComponent<NetworkIdentity>()) own = id->netId();
    // A sender that is not the connection's own registered player is refused: a line
    // that claims another player's id is never relayed, under either id.
    auto name = connNames.find(own);
    if (own == 0 || sender != own || name == connNames.end()) {
        Log::Warning("ID {0} not registered. Reject user message", sender);
        return;
    }
    if (Censored::IsNullOrWhiteSpace(message)) return;
    // Charged only after the identity and blank checks, so those rejections use up no budget.
    if (!TakeBudget(conn)) return;
    const std::string text = PrepareRelayed(message);
    if (text.empty()) return;
    SendRpc("RpcReceive", CensoredList::ReplaceText(name->second), text, own);
}

// The extended event hands out the name and message unescaped, so its listeners must escape them
// before showing them as rich text; the plain event gets a finished line.
void Chat::RpcReceive(std::string playerName, std::string message, uint32_t sender) {
    OnChatMessageExtend.Invoke(playerName, message, sender);
    OnChatMessage.Invoke(ChatLine(playerName, message));
}

void Chat::TargetChatRefused(std::string reason) {
    Log::Warning("<color=cyan>[Chat]</color> {0}", EscapeRichText(reason));
    OnChatRefused.Invoke(reason);
}

void Chat::PlayersCounthangedHook(const int& oldCount, const int& newCount) {
    if (isClient()) ChatUsersChanged.Invoke(newCount);
}

}  // namespace brisko
