// Documents and texts that come from files or peers, one decoder per target, chosen at
// build time: FUZZ_SAVE_RECORD, FUZZ_SKIN_INFO, FUZZ_INPUT_SCRIPT, FUZZ_CENSOR, FUZZ_DIRECTORY.
#include <string>
#include <vector>

#include "FuzzSupport.h"

#if defined(FUZZ_SAVE_RECORD)
#include "game/course/PlayerProgress.h"
#elif defined(FUZZ_SKIN_INFO)
#include "game/appearance/SkinsInfo.h"
#elif defined(FUZZ_INPUT_SCRIPT)
#include "engine/input/InputScript.h"
#elif defined(FUZZ_CENSOR)
#include "game/network/CensoredList.h"
#include "game/network/Chat.h"
#elif defined(FUZZ_DIRECTORY)
#include "game/network/server/GameServerData.h"
#endif

using namespace brisko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SilenceLogs();
#if defined(FUZZ_CENSOR)
    const std::string text = fuzz::AsText(data, size);
#else
    const std::string text = fuzz::ExpandRuns(data, size);
#endif
#if defined(FUZZ_SAVE_RECORD)
    PlayerProgress::ReadResult result;
    PlayerProgress p = PlayerProgress::FromJson(text, result);
    // What was read writes back and reads again to the same record.
    PlayerProgress::ReadResult again;
    if (result.parsed && !(PlayerProgress::FromJson(p.ToJson(), again) == p)) __builtin_trap();
#elif defined(FUZZ_SKIN_INFO)
    SkinsInfo info;
    std::string error;
    if (SkinsInfo::Parse(text, info, error)) {
        SkinsInfo back;
        if (!SkinsInfo::Parse(info.ToJson(), back, error)) __builtin_trap();
    }
#elif defined(FUZZ_INPUT_SCRIPT)
    std::vector<InputScriptEvent> events;
    std::string error;
    ParseInputScript(text, events, error);
#elif defined(FUZZ_CENSOR)
    // Peer text through the shipped filter lists, as the server relays it.
    static Censored::Censor censor = [] {
        std::vector<std::string> entries{"(a+)+$", "x*"};  // a runaway entry and an empty match
        for (const char* list : {"/filters/ru.json", "/filters/en.json"})
            Censored::CensoredList::LoadListFile(std::string(BRISKO_ASSETS_DIR) + list, entries);
        return Censored::Censor(entries);
    }();
    censor.CensorText(text);
    Chat::PrepareRelayed(text);
#elif defined(FUZZ_DIRECTORY)
    // The server directory document, and one record as the lobby reports it.
    if (auto list = GameServerData::ListFromJson(text)) {
        if (!GameServerData::ListFromJson(GameServerData::ListToJson(*list))) __builtin_trap();
    }
    GameServerData one;
    GameServerData::FromJsonText(text, one);
#endif
    return 0;
}
