/*
 * Checks how the interface language is chosen, kept and shown on labels. A saved record's language
 * becomes a table code, the manager makes that table current, and the localizers copy their key's
 * text into the labels on their first frame and again at each toggle. The tables and the current
 * choice are process-wide state, which the fixture resets around each test, while the store and
 * the scene belong to a world. Scene tests therefore build their objects, run a frame, and only
 * then look at labels or toggle.
 */
#include "FrontEndWorld.h"
#include "game/course/PlayerSave.h"
#include "game/course/PlayerStoreConsts.h"
#include "game/ui/LocalizationManager.h"
#include "game/ui/TextLocalizer.h"

using namespace brisko;
using namespace brisko::test;

namespace {

class LocalizationTest : public FrontEndTest {
protected:
    /// A scene of the menu's kind: the save store, the manager and one label.
    LocalizationManager* BuildScene(const std::string& key, const std::string& recordLanguage = "") {
        // With no language given nothing is written, so the scene starts from an empty store and
        // the default applies. Given "kk", the store holds {"language":"kk"} before PlayerSave is
        // created, so the record is there however early it is read.
        if (!recordLanguage.empty())
            prefs->SetString(PlayerStoreConsts::save, R"({"language":")" + recordLanguage + R"("})");
        w.CreateGameObject("Save")->AddComponent<PlayerSave>();
        auto* manager = w.CreateGameObject("Localization")->AddComponent<LocalizationManager>();
        // The placed text differs from every expected translation, so a label that was never
        // localized can be told from one that was.
        label = AddLabel("Label", "as placed");
        label->gameObject().AddComponent<TextLocalizer>()->SetKey(key);
        return manager;
    }
    // Owned by the world through its scene; null until BuildScene has run.
    Text* label = nullptr;
};

}  // namespace

TEST(LocalizationStrings, BothTablesHoldTheSame112KeysInTheSameOrder) {
    const auto& ru = LocalizationStrings::StringsRu().entries();
    const auto& en = LocalizationStrings::StringsEn().entries();
    // These must stop the test on failure: the loop below indexes both tables with one counter,
    // and a shorter English table would be read past its end.
    ASSERT_EQ(ru.size(), 112u);
    ASSERT_EQ(en.size(), 112u);
    for (size_t i = 0; i < ru.size(); ++i) {
        EXPECT_EQ(ru[i].first, en[i].first) << i;
        EXPECT_FALSE(ru[i].second.empty()) << ru[i].first;
        EXPECT_FALSE(en[i].second.empty()) << en[i].first;
    }
    EXPECT_EQ(ru.front().first, "pistol1");
    EXPECT_EQ(ru.back().first, "adsloading");
    // Rows whose exact text other parts of the game rely on, misspellings and marks included.
    struct Row {
        const char *key, *ru, *en;
    };
    for (const Row& r : {Row{"winscore", "Ваш счет:", "You score:"},
                         Row{"closechatnotification", "* Нажмите \"Esc\", чтобы закрыть чат", "* Press \"Esc\" to close chat"},
                         Row{"your50", "Выполучите 50 монет после просмотра рекламы", "Get 50 coins after watching ads"},
                         Row{"lang", "Язык: Русский", "Language: English"},
                         Row{"back", "назад", "Back"}}) {
        EXPECT_EQ(*LocalizationStrings::StringsRu().Find(r.key), r.ru);
        EXPECT_EQ(*LocalizationStrings::StringsEn().Find(r.key), r.en);
    }
    EXPECT_EQ(*LocalizationStrings::StringsRu().Find("ourgamelink"),
              "https://games.example.com/games/developer?name=Brisko%20Team");
}

TEST_F(LocalizationTest, SetLanguageTakesOnlyRuAndEn) {
    EXPECT_EQ(*LocalizationStrings::Strings().Find("play"), "Играть") << "a fresh process shows Russian";
    EXPECT_NE(&LocalizationStrings::Strings(), &LocalizationStrings::StringsRu()) << "a copy until the first pick";
    LocalizationStrings::SetLanguage("en");
    // English is picked first so that a refused value shows: falling back to Russian would change
    // the table's address. The match is exact, so neither another case ("EN") nor a trailing space
    // ("ru ") counts.
    for (const char* other : {"de", "EN", "", "ru "}) {
        LocalizationStrings::SetLanguage(other);
        EXPECT_EQ(&LocalizationStrings::Strings(), &LocalizationStrings::StringsEn()) << other;
    }
    LocalizationStrings::SetLanguage("ru");
    EXPECT_EQ(&LocalizationStrings::Strings(), &LocalizationStrings::StringsRu());
}

TEST_F(LocalizationTest, TheRecordLanguageChoosesTheTable) {
    struct Case {
        const char* record;
        const char* code;
    };
    // Five record languages map to Russian; anything else, even an empty string or "RU" in
    // capitals, maps to English.
    for (const Case& c : {Case{"ru", "ru"}, Case{"be", "ru"}, Case{"kk", "ru"}, Case{"uk", "ru"}, Case{"uz", "ru"},
                          Case{"en", "en"}, Case{"de", "en"}, Case{"tr", "en"}, Case{"", "en"}, Case{"RU", "en"}})
        EXPECT_EQ(LocalizationManager::CodeFor(c.record), c.code) << c.record;

    LocalizationManager* manager = BuildScene("winscore", "kk");
    Frame();
    EXPECT_EQ(manager->Locale(), "ru");
    EXPECT_EQ(label->text, "Ваш счет:");
    EXPECT_EQ(prefs->GetString(PlayerStoreConsts::local), "ru");
    EXPECT_GE(prefs->saveCount, 1) << "the first pick is flushed";
    EXPECT_FALSE(LocalizationStrings::first_start);
}

TEST_F(LocalizationTest, AnEnglishRecordAndTheToggleRelabelTheScene) {
    LocalizationManager* manager = BuildScene("winscore", "de");
    Frame();
    EXPECT_EQ(label->text, "You score:");
    // Taken after the first frame, so the flush made by the first pick is not counted against the
    // toggle.
    const int saves = prefs->saveCount;
    manager->ChangeLanguage();
    EXPECT_EQ(manager->Locale(), "ru");
    EXPECT_EQ(label->text, "Ваш счет:");
    EXPECT_EQ(prefs->GetString(PlayerStoreConsts::local), "ru");
    EXPECT_EQ(prefs->saveCount, saves) << "a toggle is stored without a flush";
}

TEST_F(LocalizationTest, TheDefaultRecordGivesRussian) {
    LocalizationManager* manager = BuildScene("winscore");
    Frame();
    EXPECT_EQ(manager->Locale(), "ru");
    EXPECT_EQ(label->text, "Ваш счет:");
}

TEST_F(LocalizationTest, ANewSceneKeepsTheChoiceAndARestartForgetsIt) {
    LocalizationManager* manager = BuildScene("winscore");
    Frame();
    manager->ChangeLanguage();
    ASSERT_EQ(label->text, "You score:");
    // A Ref turns false once its object is destroyed. The raw manager pointer cannot tell, and
    // must not be used after the scene load below.
    Ref<LocalizationManager> first(manager);

    // The next scene of the same process: its manager reads "local"; the table stays English.
    nlohmann::json next = {{"objects",
                            {{{"name", "Save"}, {"components", {{{"type", "PlayerSave"}}}}},
                             {{"name", "Localization"}, {"components", {{{"type", "LocalizationManager"}}}}},
                             {{"name", "Label"},
                              {"components", {{{"type", "Text"}, {"text", "x"}}, {{"type", "TextLocalizer"}, {"_key", "win"}}}}}}}};
    w.LoadSceneNow(next, "Next", 2);
    Frame();
    EXPECT_FALSE(first) << "the first scene's manager went with its scene";
    auto* again = LocalizationManager::Instance.get();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Locale(), "en");
    EXPECT_EQ(w.FindByPath("Label")->GetComponent<Text>()->text, "You won");

    // A new process with the same store: the record (Russian) decides, not "local".
    ResetProcess();
    // FrontEndOptions creates an empty store and points prefs at it, so the earlier choice has to
    // be put in by hand on the next line. With no record in that store, the default one decides:
    // Russian, despite "local" being "en".
    World restarted(FrontEndOptions(prefs));
    restarted.prefs().SetString(PlayerStoreConsts::local, "en");
    restarted.LoadSceneNow(next, "Menu", 0);
    restarted.Frame(1.0 / 60);
    EXPECT_EQ(LocalizationManager::Instance->Locale(), "ru");
    EXPECT_EQ(restarted.FindByPath("Label")->GetComponent<Text>()->text, "Вы выиграли");
}

TEST_F(LocalizationTest, AnUnknownKeyKeepsTheTextAndIsLogged) {
    // The capture has to exist before the frame in which the localizer looks up its key, or the
    // message would be missed.
    ScopedLogCapture log;
    BuildScene("nosuchkey");
    Frame();
    EXPECT_EQ(label->text, "as placed");
    EXPECT_TRUE(log->Contains(LogLevel::Info, "TextLocalizer nosuchkey"));
}

TEST_F(LocalizationTest, LabelsOnInactiveObjectsFollowTheToggleOnceTheyHaveStarted) {
    LocalizationManager* manager = BuildScene("play");
    GameObject* page = w.CreateGameObject("Page");
    Text* hidden = AddLabel("Hidden", "", &page->transform());
    hidden->gameObject().AddComponent<TextLocalizer>()->SetKey("close");
    page->SetActive(false);
    Frame();
    ASSERT_EQ(manager->texts().size(), 2u) << "inactive localizers are collected too";
    EXPECT_EQ(hidden->text, "") << "not looked up before its first frame";
    // Starting from Russian, this toggle selects English while the hidden label has not started.
    // The second toggle, after its first frame, returns to Russian and reaches the label at once,
    // though its page is inactive and no frame follows.
    manager->ChangeLanguage();
    page->SetActive(true);
    Frame();
    EXPECT_EQ(hidden->text, "Close") << "its first frame shows the language in use";
    page->SetActive(false);
    manager->ChangeLanguage();
    EXPECT_EQ(hidden->text, "Закрыть");
    EXPECT_EQ(label->text, "Играть");
}

// The texts' emphasis is drawn bold, not shown as asterisks.
TEST(TextLocalizer, EmphasisBecomesBold) {
    // Markers are replaced in pairs, opening then closing. A marker without a partner stays as
    // typed, and two adjacent pairs of asterisks enclose an empty bold run.
    const std::pair<const char*, const char*> cases[] = {
        {"**New checkpoint available**", "<b>New checkpoint available</b>"},
        {"a **b** c **d**", "a <b>b</b> c <b>d</b>"},
        {"no emphasis", "no emphasis"},
        {"one ** alone", "one ** alone"},
        {"****", "<b></b>"},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(EmphasisAsBold(in), out) << in;
}
