// Documents read from files: a scene or template document built into a world with every
// component type of the course registered (FUZZ_SCENE), and the preferences file (FUZZ_PREFS).
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "FuzzSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/JsonText.h"

#if defined(FUZZ_SCENE)
#include "engine/net/NetworkManager.h"
#include "engine/ui/Widgets.h"
#include "engine/ui/Notifications.h"
#include "game/course/CourseTypes.h"
#include "game/network/ChatTypes.h"
#endif

using namespace brisko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SilenceLogs();
    const std::string text = fuzz::ExpandRuns(data, size);
#if defined(FUZZ_SCENE)
    static bool registered = [] {
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterCourseTypes();
        RegisterChatTypes();
        RegisterNetTypes();
        return true;
    }();
    (void)registered;
    nlohmann::json doc = ParseJson(text);
    if (doc.is_discarded()) return 0;
    World w;
    w.LoadSceneNow(doc, "fuzz", -1);
    for (int i = 0; i < 3; ++i) w.Frame(1.0 / 60.0);
#elif defined(FUZZ_PREFS)
    // A folder of its own, emptied for every input: a damaged file is kept aside under a
    // new name each time, and those must not pile up.
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("brisko-fuzz-prefs-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "prefs.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    {
        FilePrefs prefs(file);
        (void)prefs.GetInt("a", 0);
        (void)prefs.GetFloat("b", 0.0f);
        (void)prefs.GetString("c", "");
    }
#endif
    return 0;
}
