// The load client: many real clients in one process, each its own world with a network
// manager over the game's own transport and messages, joining, walking, jumping, chatting
// and leaving; and the hostile mix (--abuse).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisko::bots {

struct BotOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 7777;
    int clients = 10;
    double seconds = 30;
    double chatEvery = 0;       // seconds between a bot's messages; 0: no chat
    bool abuse = false;         // the hostile mix, alongside the clients
    double abruptShare = 0.2;   // share of bots that leave early, half of them abruptly
    double joinSpread = 2.0;    // seconds over which the bots join
    uint64_t seed = 1;
    std::string report;         // JSON report file; empty: none
};

/// What the run saw. Chat counts are over the well-behaved bots that stayed to the end.
struct BotReport {
    int joined = 0, failedToJoin = 0, leftEarly = 0, leftAbruptly = 0, droppedByServer = 0;
    int chatSent = 0, chatEchoed = 0, chatLost = 0;
    long messagesReceived = 0;
    double echoP95 = 0;  // seconds from a message's send to its echo, 95th percentile
    int errors = 0;
    struct Abuser {
        std::string kind;
        bool dropped = false;  // the server ended the connection (or never let it in)
        std::string note;
    };
    std::vector<Abuser> abusers;
    std::string ToJson() const;
    std::string ToText() const;
};

/// Parses the command line; false with a message for anything wrong.
bool ParseBotOptions(int argc, char** argv, BotOptions& out, std::string& error);
/// Runs the whole session in real time and reports.
BotReport RunBots(const BotOptions& options);

}  // namespace brisko::bots
