// Saves preferences in a loop, printing a line after each completed save; killed by the test.
#include <cstdio>
#include <string>

#include "engine/core/Prefs.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    brisko::FilePrefs prefs(argv[1]);
    int start = prefs.GetInt("counter", 0);
    for (int i = start + 1; i < start + 1000000; ++i) {
        prefs.SetInt("counter", i);
        prefs.SetString("payload", std::string(1000 + i % 5000, static_cast<char>('a' + i % 26)));
        if (!prefs.Save()) return 1;
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
    return 0;
}
