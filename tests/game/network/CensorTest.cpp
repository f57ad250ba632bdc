// The word filter: entries as caseless Unicode regular expressions, masks counted in code
// points, broken entries skipped, and the process-wide list with its locale policy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "game/network/CensoredList.h"
#include "game/network/ChatTypes.h"
#include <unistd.h>

using namespace brisko;
using namespace brisko::Censored;

namespace {

// Runs a table of entry lists and texts through Censor, then checks broken entries, broken UTF-8
// and a runaway pattern one by one, and finally the shared list behind CensoredList::ReplaceText.
// Each table row builds a fresh Censor, while the list tests share one process-wide instance that
// their fixture clears before and after each test. Tests that count log lines swap in a
// CapturingLogger and put the former logger back. The tests that expect a list to mask text step
// the world once after adding it, before they read ReplaceText.
struct FilterCase {
    const char* what;
    std::vector<std::string> entries;
    std::string text;
    std::string expected;
};

class CensorTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(CensorTable, Masks) {
    const FilterCase& c = GetParam();
    Censor censor(c.entries);
    EXPECT_EQ(censor.CensorText(c.text), c.expected) << c.what;
}

// Each entry works on the result of the one before: abc turns abcde into ***de, and cde then finds
// no c to start from. A mask has one star per code point, so two emoji give two stars although
// they take eight bytes.
INSTANTIATE_TEST_SUITE_P(
    Entries, CensorTable,
    ::testing::Values(
        FilterCase{"any letter case", {"darn"}, "Darn it, DARN, dArN", "**** it, ****, ****"},
        FilterCase{"Cyrillic, caseless, one star per letter", {"плохо"}, "Это ПЛОХО и Плохо", "Это ***** и *****"},
        FilterCase{"Cyrillic with ё in a class", {"[её]ж"}, "Ёжик ежевика", "**ик **евика"},
        FilterCase{"inside longer words (no boundaries added)", {"cat"}, "concatenate cat", "con***enate ***"},
        FilterCase{"boundaries only where the entry asks", {"\\bcat\\b"}, "concatenate cat", "concatenate ***"},
        FilterCase{"a dot and a class hide several spellings", {"b.d", "h[ae]ck"}, "bad bid b0d heck hack", "*** *** *** **** ****"},
        FilterCase{"entries in order, each on the last result", {"abc", "c\\*"}, "abcd", "***d"},
        FilterCase{"overlapping entries both apply", {"abc", "cde"}, "abcde", "***de"},
        FilterCase{"an empty match masks nothing", {"x*"}, "axxb", "a**b"},
        FilterCase{"emoji are one code point each", {"😀+"}, "hi 😀😀!", "hi **!"},
        FilterCase{"white space comes back unchanged", {"\\s"}, "  \t ", "  \t "},
        FilterCase{"empty text", {"a"}, "", ""},
        FilterCase{"no entries", {}, "anything", "anything"}));

TEST(Censor, SkipsEmptyAndInvalidEntriesWithAWarning) {
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = Log::SetLogger(logs);
    // Only "ok" becomes active. The empty entry, the unclosed group and the reversed range give
    // one warning each, hence three, while CensoredWords still holds all four.
    Censor censor({"", "(unclosed", "[z-a]", "ok"});
    Log::SetLogger(previous);
    EXPECT_EQ(censor.CensoredWords.size(), 4u);
    EXPECT_EQ(censor.ActiveCount(), 1u);
    // A broken entry is dropped, not matched as literal text, so "(unclosed" comes through
    // unmasked.
    EXPECT_EQ(censor.CensorText("(unclosed ok"), "(unclosed **");
    EXPECT_EQ(logs->Count(LogLevel::Warning), 3u);
}

TEST(Censor, BrokenUtf8TextIsReadNotCrashedOn) {
    Censor censor({"bad"});
    // A stray continuation byte and a cut-off sequence each become U+FFFD.
    const std::string replacement = "\xEF\xBF\xBD";
    // The text grows from 6 bytes to 10: three stars, a space and two three-byte replacement
    // characters.
    EXPECT_EQ(censor.CensorText(std::string("bad\x80 \xD0", 6)), "***" + replacement + " " + replacement);
}

TEST(Censor, CatastrophicPatternGivesUpInsteadOfStalling) {
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = Log::SetLogger(logs);
    Censor censor({"(a+)+$", "b"});
    // A run of 40 letters can be split among the nested repeats in 2^39 ways, and each fails
    // because "!" stands where $ needs the end.
    const std::string hostile = std::string(40, 'a') + "!b";
    const std::string out = censor.CensorText(hostile);
    Log::SetLogger(previous);
    // The runaway entry leaves the text as it was; the next entry still applies.
    EXPECT_EQ(out, std::string(40, 'a') + "!*");
    EXPECT_GE(logs->Count(LogLevel::Warning), 1u);
}

class CensoredListTest : public ::testing::Test {
protected:
    CensoredListTest() {
        RegisterCoreTypes();
        RegisterChatTypes();
        CensoredList::instance.reset();
    }
    // The body runs before w is destroyed, so the shared pointer is cleared while the world still
    // exists.
    ~CensoredListTest() override { Censored::CensoredList::instance.reset(); }
    World w;
};

TEST_F(CensoredListTest, ReplaceTextWithoutAListLeavesTheText) {
    EXPECT_EQ(CensoredList::ReplaceText("darn"), "darn");
}

TEST_F(CensoredListTest, OneLiveListPerProcessByLocaleThatSurvivesSceneLoads) {
    // nlohmann reads a brace list as an object when each element is a pair starting with a string,
    // otherwise as an array, so the extra braces make one-element arrays of objects and
    // components.
    auto scene = [](const char* locale, const char* entry) {
        return nlohmann::json{{"objects",
                               {{{"name", std::string("Filter ") + locale},
                                 {"components", {{{"type", "CensoredList"}, {"locale", locale}, {"filterList", {entry}}}}}}}}};
    };
    w.LoadSceneNow(scene("ru", "плохо"), "one", 0);
    w.Step(1);
    EXPECT_EQ(CensoredList::ReplaceText("плохо other bad"), "***** other bad");

    // Same locale in the next scene: the newcomer removes itself, the live list stays.
    w.LoadSceneNow(scene("ru", "other"), "two", 1);
    w.Step(1);
    // "other" stays readable, so the newcomer's entries were not merged into the live list.
    EXPECT_EQ(CensoredList::ReplaceText("плохо other bad"), "***** other bad");
    EXPECT_EQ(w.FindObjectsOfType<CensoredList>().size(), 1u);

    // Another locale takes over and the old list goes.
    w.LoadSceneNow(scene("en", "bad"), "three", 2);
    w.Step(1);
    EXPECT_EQ(CensoredList::ReplaceText("плохо other bad"), "плохо other ***");
    EXPECT_EQ(w.FindObjectsOfType<CensoredList>().size(), 1u);
    EXPECT_EQ(CensoredList::instance->locale, "en");
}

TEST_F(CensoredListTest, ListFilesFromTheAssetsApply) {
    auto* l = w.CreateGameObject("Filter")->AddComponent<CensoredList>();
    // The files are named after AddComponent, so the list must be built during the step that
    // follows.
    l->listFiles = {"filters/ru.json", "filters/en.json"};
    w.Step(1);
    EXPECT_GT(l->censor.ActiveCount(), 10u);
    EXPECT_EQ(l->censor.ActiveCount(), l->censor.CensoredWords.size()) << "every shipped entry compiles";
    EXPECT_EQ(CensoredList::ReplaceText("what the FUCK"), "what the ****");
    EXPECT_EQ(CensoredList::ReplaceText("ну ты СУКА"), "ну ты ****");
    // Entries also match inside longer words, so plain words check that the shipped ones are
    // narrow enough.
    EXPECT_EQ(CensoredList::ReplaceText("мудрый кот и рубля"), "мудрый кот и рубля") << "no false alarms on plain words";
}

TEST_F(CensoredListTest, ABadListFileIsAnErrorAndLosesNothing) {
    const auto dir = std::filesystem::temp_directory_path() / ("brisko-censor-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(dir / "obj.json") << R"({"not": "a list"})";
    std::ofstream(dir / "mixed.json") << R"(["one", 2, "three"])";
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = Log::SetLogger(logs);
    // The seeded entry shows that a failed load leaves the vector alone and a good one appends to
    // it.
    std::vector<std::string> entries{"kept"};
    EXPECT_FALSE(CensoredList::LoadListFile(dir / "obj.json", entries));
    EXPECT_FALSE(CensoredList::LoadListFile(dir / "missing.json", entries));
    EXPECT_EQ(entries, std::vector<std::string>{"kept"});
    // The number 2 is skipped with the single warning and the load still succeeds; the two errors
    // come from the object and the absent file.
    EXPECT_TRUE(CensoredList::LoadListFile(dir / "mixed.json", entries));
    Log::SetLogger(previous);
    EXPECT_EQ(entries, (std::vector<std::string>{"kept", "one", "three"}));
    EXPECT_EQ(logs->Count(LogLevel::Error), 2u);
    EXPECT_EQ(logs->Count(LogLevel::Warning), 1u);
    std::filesystem::remove_all(dir);
}

}  // namespace
