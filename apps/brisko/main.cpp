#include <cstdio>

#include "apps/brisko/GameApp.h"

int main(int argc, char** argv) {
    brisko::GameOptions options;
    std::string error;
    if (!brisko::ParseGameOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "brisko: %s\n%s", error.c_str(), brisko::GameUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(brisko::GameUsage().c_str(), stdout);
        brisko::World world;
        std::fputs(brisko::SceneList(world).c_str(), stdout);
        return 0;
    }
    return brisko::RunGame(options);
}
