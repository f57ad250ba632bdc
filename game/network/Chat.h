// The chat's networked object (one per game scene): messages through the server, the
// server's name registry of the players, the local player's identity, and the player
// count that clients show.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class Chat : public NetworkBehaviour {
public:
    static inline Ref<Chat> Instance;
    static inline std::string localPlayerName;
    static inline uint32_t playerNetID = 0;
    /// Server: network identity number of a player object -> that player's name.
    static inline std::map<uint32_t, std::string> connNames;
    static void RegisterLocalPlayer(uint32_t netID, const std::string& name);

    /// Longest message the server passes on, in code points; longer ones are cut.
    static constexpr size_t kMaxMessageLength = 200;
    /// Server-side rate limit per connection: a burst of kRateBurst, then kRatePerSecond.
    /// A refused message is answered with TargetChatRefused; kRefusalsBeforeDrop refusals
    /// in a row end the connection.
    static constexpr float kRatePerSecond = 2.0f;
    static constexpr float kRateBurst = 5.0f;
    static constexpr int kRefusalsBeforeDrop = 10;

    Chat();

    /// Raised on each client with the message as one mark-up line.
    Event<std::string> OnChatMessage;
    Event<std::string, std::string, uint32_t> OnChatMessageExtend;
    Event<> OnMessageSubmitting;
    /// Raised on clients with the new player count.
    Event<int> ChatUsersChanged;
    /// Client: the server refused our message (too many too fast); the text says why.
    Event<std::string> OnChatRefused;

    SyncVar<int> playercount{this, 0, &Chat::PlayersCounthangedHook};
    Ref<InputField> _inputField;

    void SendChatMessage(std::string message);
    /// The input line's end of editing: sends only when Enter went down in this frame.
    void OnEndEdit(std::string input);
    /// A send button: sends the input line's text.
    void OnEndEdit();
    void UpdateUsersCount(int newCount) { playercount = newCount; }
    int CurrentPlayers() const { return playercount; }
    const std::string& UserName() const { return localPlayerName; }

    // Messages.
    void CmdSend(std::string message, uint32_t sender);
    void RpcReceive(std::string playerName, std::string message, uint32_t sender);
    void TargetChatRefused(std::string reason);

    /// The text a client sends for what the player typed: trimmed and filtered; empty when
    /// nothing is to be sent.
    static std::string PrepareOutgoing(const std::string& message);
    /// What the server passes on: valid UTF-8, trimmed, cut to kMaxMessageLength, filtered.
    static std::string PrepareRelayed(const std::string& message);
    /// The one-line form raised by OnChatMessage; peer text shows literally.
    static std::string ChatLine(const std::string& playerName, const std::string& message);

    void Fields(FieldVisitor& v) override;
    void OnStartServer() override;
    void OnStopServer() override;

protected:
    void Awake() override;
    void OnDestroy() override;

    void PlayersCounthangedHook(const int& oldCount, const int& newCount);

private:
    struct SenderBudget {
        float tokens = kRateBurst;
        double last = 0;
        int refusedInRow = 0;
        bool dropped = false;
    };
    /// Server: whether this connection may send a message now (and the bookkeeping).
    bool TakeBudget(ConnectionId conn);

    std::unordered_map<ConnectionId, SenderBudget> _budgets;
    ListenerId _disconnectListener{};
};

}  // namespace brisko
