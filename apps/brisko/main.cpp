#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/brisko/GameApp.h"
#include "engine/ui/PlainTextLogger.h"

namespace {

// Players, their components and their network state are many small objects spread over
// the heap; with 4 KiB pages a server with hundreds of players spends much of its frame on
// address translation. The C library backs its heap with huge pages when told so at start,
// so the program starts itself once more with that setting. One already given, either way,
// is kept as it stands.
void StartWithHugePages(char** argv) {
    constexpr const char* kSetting = "glibc.malloc.hugetlb";
    const char* given = std::getenv("GLIBC_TUNABLES");
    std::string tunables = given ? given : "";
    if (tunables.find(kSetting) != std::string::npos) return;
    tunables += (tunables.empty() ? "" : ":") + std::string(kSetting) + "=1";
    if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
    ::execv("/proc/self/exe", argv);
    // Not started again: go on as it is, without the setting in the environment.
    if (given) ::setenv("GLIBC_TUNABLES", given, 1);
    else ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace

int main(int argc, char** argv) {
    StartWithHugePages(argv);
    // The console is read by people (a server's operator): lines without their mark-up.
    brisko::Log::SetLogger(std::make_shared<brisko::PlainTextLogger>(std::make_shared<brisko::ConsoleLogger>()));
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
