// The server list's widgets: buttons made from the list, the picked server, the refresh
// cool-down and the status strip, in a headless world with exact steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/net/NetworkManager.h"
#include "engine/ui/Widgets.h"
#include "game/course/PlayerStoreConsts.h"
#include "game/network/ConnectOrRefresh.h"
#include "game/network/ConnectionMenuTypes.h"
#include "game/network/ConnectionScreen.h"
#include "game/network/RefreshServerListView.h"
#include "game/network/ServerConnectButton.h"
#include "game/network/TestButtonSpawner.h"
#include "game/network/server/ConnectionSovler.h"
#include "game/ui/FrontEndTypes.h"
#include "game/ui/LocalizationStrings.h"
#include "support/MemoryWorld.h"

using namespace brisko;
using namespace brisko::test;

namespace {

// Checks the server list's widgets one at a time in a single world with no server running: records
// go in through ParseData or a direct call, and the tests read back texts, active flags and raised
// events. Widgets find each other through object paths given to ApplyFields and through static
// instances, so names and parents in the setup are part of each test. Changes are looked at after
// Frame where a start or a rebuild has to run first. The cool-down and the strip are measured by
// counting steps of a fixed length.
class MenuWidgetsTest : public ::testing::Test {
protected:
    MenuWidgetsTest() : w(MemoryOptions(prefs)) {
        ConnectionSovler::ResetProcessState();
        LocalizationStrings::ResetProcessState();
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterFrontEndTypes();
        RegisterConnectionMenuTypes();
    }
    ~MenuWidgetsTest() override { ConnectionSovler::ResetProcessState(); }
    void Frame(double dt = 1.0 / 60) { w.Frame(dt); }
    // The active flag is set before a caller adds components. An object made inactive can
    // therefore be given its components and fields first and be switched on when they are
    // complete.
    GameObject* Make(const std::string& name, GameObject* parent = nullptr, bool active = true) {
        auto* go = w.CreateGameObject(name, parent ? &parent->transform() : nullptr);
        go->SetActive(active);
        return go;
    }

    MemoryPrefs* prefs = nullptr;
    World w;
};

// Names is assigned only when translations are given, so a record without them keeps the field's
// default state.
GameServerData Record(std::string name, std::string players, std::map<std::string, std::string> names = {}) {
    GameServerData d;
    d.Name = std::move(name);
    d.Players = std::move(players);
    if (!names.empty()) d.Names = std::move(names);
    return d;
}

// Gathers one text per button in the order of the content's children. A button that lacks the
// named child adds nothing, so the result gets shorter and the comparison in the test fails.
std::vector<std::string> Labels(Transform& content, const char* child) {
    std::vector<std::string> out;
    for (size_t i = 0; i < content.childCount(); ++i) {
        GameObject& b = content.GetChild(i)->gameObject();
        for (size_t j = 0; j < b.transform().childCount(); ++j)
            if (b.transform().GetChild(j)->gameObject().name == child)
                out.push_back(b.transform().GetChild(j)->gameObject().GetComponent<Text>()->text);
    }
    return out;
}

TEST_F(MenuWidgetsTest, TheListViewMakesOneButtonPerServerWithItsNameAndCount) {
    // The language is stored before the list arrives, because the labels are built from it: with
    // "en", Arena takes its English entry, while Night has only a Russian one and keeps its own
    // name.
    prefs->SetString(PlayerStoreConsts::local, "en");
    auto* net = Make("NetworkManager");
    net->AddComponent<NetworkManager>();
    auto* solver = net->AddComponent<ConnectionSovler>();
    solver->SetEnabled(false);  // lists come from the test
    auto* content = Make("Content");
    auto* picker = Make("Picker")->AddComponent<ConnectOrRefresh>();
    // Made inactive so that the paths to the content and the button are set before the view is
    // first enabled.
    auto* view = Make("List", nullptr, false)->AddComponent<TestButtonSpawner>();
    ApplyFields(*view, {{"conten", "Content"}, {"serverButton", "ServerButton"}});
    view->gameObject().SetActive(true);  // finds the directory on the network manager's object

    solver->ParseData(GameServerData::ListToJson({
        Record("server", "12"),                                   // a key of the text table
        Record("Arena", "x", {{"ru", "Арена"}, {"en", "Arena EN"}}),  // the player's language
        Record("Night", "7", {{"ru", "Ночь"}}),                   // no entry: the record's name
    }));
    Frame();
    ASSERT_EQ(content->transform().childCount(), 3u);
    EXPECT_EQ(Labels(content->transform(), "Name"),
              (std::vector<std::string>{*LocalizationStrings::Strings().Find("server"), "Arena EN", "Night"}));
    // A player count is shown out of 300. The text "x" is not a number, so that button gets an
    // empty label where the others read "12/300" and "7/300".
    EXPECT_EQ(Labels(content->transform(), "Count"), (std::vector<std::string>{"12/300", "", "7/300"}));
    auto* second = content->transform().GetChild(1)->gameObject().GetComponent<RectTransform>();
    EXPECT_LT(second->anchoredPosition.y, 0.0f) << "the buttons stack downwards";

    // Pressing a server's button picks it for the connect button.
    content->transform().GetChild(2)->gameObject().GetComponent<Button>()->Click();
    EXPECT_EQ(picker->lastServer().Name, "Night");

    // A new list replaces the buttons; a disabled view no longer listens.
    solver->ParseData(GameServerData::ListToJson({Record("Solo", "1")}));
    // The content is read only after a frame, when the three old buttons are gone and the single
    // new one is there.
    Frame();
    EXPECT_EQ(Labels(content->transform(), "Name"), std::vector<std::string>{"Solo"});
    view->gameObject().SetActive(false);
    solver->ParseData("[]");
    Frame();
    // The empty list would have removed the button had the view still listened. The content object
    // stands outside the view, so its last button stays while the view is off.
    EXPECT_EQ(content->transform().childCount(), 1u);

    // Enabled again with a list already shared: shown at once.
    solver->ParseData(GameServerData::ListToJson({Record("A", "1"), Record("B", "2")}));
    // The list of two was parsed while the view was disabled, so it can only come from the shared
    // list that is read on enabling.
    view->gameObject().SetActive(true);
    Frame();
    EXPECT_EQ(Labels(content->transform(), "Name"), (std::vector<std::string>{"A", "B"}));
}

TEST_F(MenuWidgetsTest, ThePickerSwitchesButtonsAndRaisesThePickedServer) {
    auto* refresh = Make("Refresh");
    // Connect starts hidden and the other two start shown, the opposite of what a pick should
    // give, so each of the three checks needs a real change.
    auto* connect = Make("Connect", nullptr, false);
    auto* connectButton = connect->AddComponent<Button>();
    auto* cant = Make("Cant");
    auto* picker = Make("Picker")->AddComponent<ConnectOrRefresh>();
    ApplyFields(*picker, {{"_refreshButton", "Refresh"}, {"_connectButton", "Connect"}, {"_cantConnectButton", "Cant"}});
    std::vector<std::string> raised;
    // Collects the names the picker raises. Exactly one entry is expected after the click, so
    // picking a server must not raise the event by itself.
    picker->CallConnectToServer.AddListener([&](GameServerData d) { raised.push_back(d.Name); });
    Frame();
    EXPECT_EQ(ConnectOrRefresh::Instance.get(), picker);

    picker->Connect(Record("Night", "7"));
    EXPECT_FALSE(refresh->activeSelf());
    EXPECT_TRUE(connect->activeSelf());
    EXPECT_FALSE(cant->activeSelf());
    connectButton->Click();
    EXPECT_EQ(raised, std::vector<std::string>{"Night"});

    picker->Refresh();
    EXPECT_TRUE(refresh->activeSelf());
    EXPECT_FALSE(connect->activeSelf());
    EXPECT_FALSE(cant->activeSelf());
}

TEST_F(MenuWidgetsTest, TheRefreshCoolDownShowsSecondsOfItsLengthOneStepLate) {
    // The text is a child of the timer object, which is why its path below is "Timer/Time".
    auto* timer = Make("Timer", nullptr, false);
    auto* text = Make("Time", timer)->AddComponent<Text>();
    auto* button = Make("Button");
    auto* view = Make("Refresh")->AddComponent<RefreshServerListView>();
    ApplyFields(*view, {{"_timer", "Timer"}, {"_button", "Button"}, {"_textTime", "Timer/Time"}, {"_time", 30}});
    int refreshed = 0;
    view->OnServersRefreshed.AddListener([&] { ++refreshed; });

    // Each frame is as long as one fixed step, so the number of frames run equals the number of
    // steps the view has counted.
    const double step = Time::fixedDeltaTime();
    Frame(step);
    EXPECT_FALSE(timer->activeSelf());
    EXPECT_TRUE(button->activeSelf());

    view->RefreshServers();
    EXPECT_EQ(refreshed, 1);
    // Steps are counted from the press; each shows the text the step before built.
    struct Case {
        int step;
        const char* shown;
    };
    // About 50 steps make one second, which fits a step of 0.02 s. The cases keep a little
    // distance from the exact change, such as 50 for "00/30" and 53 for "01/30", since a sum of
    // such steps is not exact in floating point.
    const Case cases[] = {{1, ""}, {2, "00/30"}, {50, "00/30"}, {53, "01/30"}, {455, "09/30"}, {501, "09/30"},
                          {503, "10/30"}, {1200, "23/30"}, {1499, "29/30"}};
    // The count carries on from case to case, so the table has to be in rising order. A smaller
    // step placed later would be checked at a count already passed.
    int done = 0;
    for (const Case& c : cases) {
        for (; done < c.step; ++done) Frame(step);
        EXPECT_TRUE(timer->activeSelf()) << c.step;
        EXPECT_FALSE(button->activeSelf()) << c.step;
        EXPECT_EQ(text->text, c.shown) << "step " << c.step;
    }
    for (; done < 1503; ++done) Frame(step);
    EXPECT_FALSE(view->isPaused()) << "ends after the step that passes 30 s";
    EXPECT_FALSE(timer->activeSelf());
    EXPECT_TRUE(button->activeSelf());

    // The next cool-down first shows the last text of the one before.
    const std::string last = view->timeString();
    // Both texts are accepted because rounding of the summed time decides whether the last text
    // still falls just short of 30.
    EXPECT_TRUE(last == "29/30" || last == "30/30") << last;
    view->RefreshServers();
    Frame(step);
    EXPECT_EQ(text->text, last);
    // The second step shows what the first one built, so the old text is visible for exactly one
    // step.
    Frame(step);
    EXPECT_EQ(text->text, "00/30");

    ApplyFields(*view, {{"_time", 2.5}});
    view->RefreshServers();
    Frame(step);
    Frame(step);
    EXPECT_EQ(text->text, "00/2.5") << "the length as a plain decimal";
}

TEST_F(MenuWidgetsTest, TheStatusStripMarksViewsInTurnAndHidesAfterTheLast) {
    auto* strip = Make("Strip");
    std::vector<GameObject*> ready, failed;
    for (int i = 0; i < 3; ++i) {
        auto* v = Make("View" + std::to_string(i), strip);
        ready.push_back(Make("Ready", v));
        failed.push_back(Make("Failed", v));
        v->AddComponent<ConnectionStatusView>();
        ApplyFields(*v->GetComponent<ConnectionStatusView>(),
                    {{"_ready", "Strip/View" + std::to_string(i) + "/Ready"},
                     {"_failed", "Strip/View" + std::to_string(i) + "/Failed"}});
    }
    auto* screen = Make("Status")->AddComponent<ConnectionScreen>();
    ApplyFields(*screen, {{"_screen", "Strip"}});
    // The call must leave the index at 0. If it moved, the first real mark below would land on the
    // second view.
    screen->Show(1);  // no views yet: nothing happens
    EXPECT_EQ(screen->index(), 0);
    EXPECT_FALSE(screen->needHide());
    // The views are gathered here, after all three exist under the strip.
    screen->Collect();
    ASSERT_EQ(screen->viewCount(), 3u);
    // The frame has to come before the first mark, since the start would clear a mark that was
    // already set.
    Frame();  // its start resets the views
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(ready[i]->activeSelf() || failed[i]->activeSelf());

    screen->Show(1);
    EXPECT_TRUE(ready[0]->activeSelf());
    EXPECT_FALSE(screen->needHide());
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_TRUE(strip->activeSelf()) << "one mark of three leaves the strip up";

    // The value picks the mark: 1 shows the ready object and 0 the failed one. This second mark
    // moves the index from 1 to 2, the last view, and from then on needHide is set.
    screen->Show(0);
    EXPECT_TRUE(failed[1]->activeSelf());
    EXPECT_TRUE(screen->needHide());
    // 60 frames add up to one second, which is not yet more than a second. The single frame after
    // them passes it.
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_TRUE(strip->activeSelf()) << "hidden only once more than a second has passed";
    Frame();
    EXPECT_FALSE(strip->activeSelf());

    // The strip was hidden by the first round, so the test shows it again before it marks the last
    // view.
    strip->SetActive(true);
    screen->Show(7);  // neither mark
    EXPECT_EQ(screen->index(), 2);
    EXPECT_FALSE(ready[2]->activeSelf() || failed[2]->activeSelf());
    screen->Show(1);
    EXPECT_TRUE(ready[2]->activeSelf()) << "later calls keep marking the last view";
    EXPECT_TRUE(screen->needHide());
    // 61 frames again, the first count that lies past one second, so the strip hides a second
    // time.
    for (int i = 0; i < 61; ++i) Frame();
    EXPECT_FALSE(strip->activeSelf());

    // A second strip removes itself.
    auto* dup = Make("Dup")->AddComponent<ConnectionScreen>();
    (void)dup;
    // The second screen goes through its start in this frame, and the static instance must still
    // be the first one.
    Frame();
    EXPECT_EQ(ConnectionScreen::Instance.get(), screen);
}

}  // namespace
