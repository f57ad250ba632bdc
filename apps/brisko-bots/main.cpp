// brisko-bots: a load client for a game server (see Bots.h).
#include <cstdio>
#include <fstream>

#include "Bots.h"

// Turns the command line into options, runs the load to its end and prints the report. Exit status
// 2 means bad arguments; a finished run gives 0.
int main(int argc, char** argv) {
    brisko::bots::BotOptions options;
    std::string error;
    if (!brisko::bots::ParseBotOptions(argc, argv, options, error)) {
        std::fprintf(stderr,
                     "brisko-bots: %s\nusage: brisko-bots --connect HOST:PORT --clients N --seconds S [--chat-every SEC]\n"
                     "                   [--abuse] [--abrupt-share F] [--join-spread SEC] [--seed N] [--report FILE]\n",
                     error.c_str());
        return 2;
    }
    brisko::bots::BotReport report = brisko::bots::RunBots(options);
    std::fputs(report.ToText().c_str(), stdout);
    if (!options.report.empty()) {
        // The temporary stream closes at the end of the statement, so the text is complete before
        // the rename.
        const std::string tmp = options.report + ".tmp";
        std::ofstream(tmp) << report.ToJson();
        std::rename(tmp.c_str(), options.report.c_str());
    }
    return 0;
}
