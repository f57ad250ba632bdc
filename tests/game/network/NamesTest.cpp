// Player names: what a name may hold, the name panel's loading, typing and defaults, and
// a server that refuses a name a modified client did not clean.
#include <gtest/gtest.h>

#include "engine/ui/Widgets.h"
#include "game/core/TextFilter.h"
#include "game/course/PlayerSave.h"
#include "game/network/NameRules.h"
#include "game/network/PlayerNameToPref.h"
#include "tests/game/network/OnlineWorlds.h"

using namespace brisko;
using namespace brisko::test;

// Inner spaces are kept as they are: "a < b > c" loses "< b >" and leaves two spaces in a row.
// Tags must be removed repeatedly, as taking "<b>" out of "<<b>b>Anna" forms a new "<b>". Control
// characters vanish without leaving a space, and 30 letters are cut to 24.
TEST(NameRules, CleansMarkupControlsAndLength) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Anna", "Anna"},
        {"  Anna  ", "Anna"},
        {"<color=red>Anna</color>", "Anna"},
        {"<<b>b>Anna", "Anna"},  // a tag hidden in another one
        {"<b>", ""},
        {"a < b > c", "a  c"},
        {"tab\there\nnew", "tabherenew"},
        {std::string("\x7f\x01") + "Bell", "Bell"},
        {"Иван Петров", "Иван Петров"},
        {"bad\xff\xfeutf8", "badutf8"},
        {"\xc0\xafoverlong", "overlong"},
        {std::string(30, 'x'), std::string(24, 'x')},
        {"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ"},  // code points, not bytes
    };
    for (auto& c : cases) {
        EXPECT_EQ(NameRules::Clean(c.in), c.out) << c.in;
        // The server drops a client whose name is not clean, so whatever Clean returns has to pass
        // IsClean, the empty result included.
        EXPECT_TRUE(NameRules::IsClean(NameRules::Clean(c.in))) << "cleaning is stable: " << c.in;
    }
}

namespace {

// A world with a save store and a name panel whose label, input field and component sit on one
// object. An empty stored name writes no record at all, which is how a new player starts.
struct NamePanel {
    explicit NamePanel(std::vector<std::string> names, std::string stored = "") : w(MemoryOptions(prefs)) {
        // Written before PlayerSave is added, so the record is already there whenever the store
        // loads it.
        if (!stored.empty()) prefs->SetString("save", nlohmann::json({{"USER_NAME_KEY", stored}}).dump());
        w.CreateGameObject("Save")->AddComponent<PlayerSave>();
        auto* go = w.CreateGameObject("Panel");
        field = go->AddComponent<InputField>();
        label = go->AddComponent<Text>();
        panel = go->AddComponent<PlayerNameToPref>();
        nlohmann::json j = {{"viewText", "Panel"}, {"inputField", "Panel"}, {"_names", names}};
        ApplyFields(*panel, j);
    }
    // Reads the record back from the preferences, not from the panel, so it shows what was really
    // saved. It throws if there is no record or no name in it.
    std::string Stored() {
        return nlohmann::json::parse(prefs->GetString("save"))["USER_NAME_KEY"].get<std::string>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) w.Frame(1.0 / 60.0);
    }
    // Must stay declared before w: its null initializer then runs first, and constructing w fills
    // the pointer in. The other way round the initializer would wipe it.
    MemoryPrefs* prefs = nullptr;
    World w;
    InputField* field = nullptr;
    Text* label = nullptr;
    PlayerNameToPref* panel = nullptr;
};

}  // namespace

// Each block destroys its panel and world before the next begins, so no stored name carries over.
TEST(PlayerNameToPref, LoadsTheStoredNameAndGivesANewPlayerADefault) {
    {
        NamePanel p({"Brisk"}, "Anna");
        p.Frames(5);
        EXPECT_EQ(p.label->text, "Anna");
        EXPECT_EQ(p.field->text(), "Anna");
        EXPECT_EQ(PlayerNetworkResolver::LocalUserName(p.w), "Anna");
    }
    {
        NamePanel p({"Brisk"});
        p.Frames(5);
        EXPECT_EQ(p.label->text, "Brisk") << "a first start gets a name from the list at once";
        EXPECT_EQ(p.Stored(), "Brisk");
    }
    {
        NamePanel p({});
        p.Frames(5);
        EXPECT_EQ(p.Stored(), "Player") << "an empty list of names does not fail";
    }
}

TEST(PlayerNameToPref, TypedNamesAreFilteredCleanedAndStored) {
    // The hook is global to the process. This one masks each "darn", and the loop ends because the
    // asterisks never form the word again.
    TextFilter::replace = [](const std::string& s) {
        std::string out = s;
        for (size_t at; (at = out.find("darn")) != std::string::npos;) out.replace(at, 4, "****");
        return out;
    };
    NamePanel p({"Brisk"}, "Anna");
    p.Frames(5);
    p.panel->SetNewName("   ");
    EXPECT_EQ(p.field->text(), "Anna") << "spaces only put the current name back";
    EXPECT_EQ(p.Stored(), "Anna");
    p.panel->SetNewName("<b>darnit</b>");
    // The tags go first, leaving "darnit", and the filter then turns that into "****it".
    EXPECT_EQ(p.Stored(), "****it");
    EXPECT_EQ(p.label->text, "****it");
    EXPECT_EQ(PlayerNetworkResolver::LocalUserName(p.w), "****it");
    // Tags go before the filter looks: a word split by mark-up is still caught.
    p.panel->SetNewName("da<b>rn</b> Rex");
    // Cleaning gives "darn Rex", which the filter can match; in the raw text the word is
    // interrupted by "<b>".
    EXPECT_EQ(p.Stored(), "**** Rex");
    // Only mark-up: nothing is left, the current name stays.
    p.panel->SetNewName("<b></b>");
    EXPECT_EQ(p.Stored(), "**** Rex");
    EXPECT_EQ(p.field->text(), "**** Rex");
    // Unset again so that later tests in this process run without the filter.
    TextFilter::replace = nullptr;
}

// The world has no PlayerSave, so the panel is destroyed without having learnt the stored name.
// Saving its default at that point would replace "Anna" with "Brisk".
TEST(PlayerNameToPref, ANameIsNotReplacedWhenThePanelGoesBeforeTheRecordLoaded) {
    MemoryPrefs* prefs = nullptr;
    World w(MemoryOptions(prefs));
    prefs->SetString("save", nlohmann::json({{"USER_NAME_KEY", "Anna"}}).dump());
    auto* panel = w.CreateGameObject("Panel")->AddComponent<PlayerNameToPref>();
    ApplyFields(*panel, nlohmann::json{{"_names", {"Brisk"}}});
    w.Destroy(&panel->gameObject());  // no save store yet: the record was never read
    // Lets whatever the destruction sets off finish before the record is checked.
    w.Frame(1.0 / 60.0);
    EXPECT_EQ(nlohmann::json::parse(prefs->GetString("save"))["USER_NAME_KEY"], "Anna");
}

TEST(OnlineNames, TheServerDropsAClientWhoseNameIsNotClean) {
    OnlineWorlds net;
    GamePeer* a = net.JoinAndPlay("Anna");
    GamePeer* b = net.JoinAndPlay("Boris");
    ASSERT_TRUE(a && b);
    const uint32_t borisId = b->Local()->netId();
    // Anna must first see Boris under his name; otherwise the null below could mean that he had
    // not appeared yet instead of that he was dropped.
    ASSERT_TRUE(net.Until([&] { return a->Player(borisId) && a->Player(borisId)->UserName() == "Boris"; }));
    // A modified client writes its variable directly, around the cleaning.
    b->Local()->username = "<color=red>Boss</color>";
    ASSERT_TRUE(net.Until([&] { return a->Player(borisId) == nullptr; }));
    // Only Anna is left, so the drop hit the offender alone.
    EXPECT_EQ(net.server->manager->CurrentPlayersCount(), 1);
    EXPECT_NE(Chat::connNames[a->Local()->netId()], "<color=red>Boss</color>");
}
