/*
 * Checks the front end's screens and small scene components: the settings screen, its tabs, status
 * hints, timed panels, scene loading, the developer link, lifecycle events and the controls hint.
 * Most tests create the objects in code, wire them by path with ReadFields, then alternate calls
 * with frames, because several effects such as timers, scene loads and forced closes arrive only
 * when a frame runs. The settings screen and the status text also publish themselves through
 * static hooks, so tests destroy them and check that the hooks are cleared.
 */
#include "FrontEndWorld.h"
#include "engine/render/Camera.h"
#include "game/core/GameHooks.h"
#include "game/core/StatusTextHook.h"
#include "game/ui/ControlsHint.h"
#include "game/ui/CallOnUEvent.h"
#include "game/ui/OurGame.h"
#include "game/ui/SceneLoader.h"
#include "game/ui/SettingScreen.h"
#include "game/ui/SettingsHeader.h"
#include "game/ui/ShowScreen.h"
#include "game/ui/Stateble.h"
#include "game/ui/StatusText.h"

using namespace brisko;
using namespace brisko::test;

namespace {

// Builds a settings screen with its camera and close button, and counts its state events. The
// camera sits outside the screen object, so hiding the screen does not hide the camera by itself
// and the tests check the two separately.
class SettingScreenTest : public FrontEndTest {
protected:
    SettingScreenTest() {
        GameObject* camObj = w.CreateGameObject("SettingsCamera");
        camObj->AddComponent<Camera>();
        camObj->SetActive(false);
        screenObj = w.CreateGameObject("Screen");
        GameObject* esc = w.CreateGameObject("Esc", &screenObj->transform());
        esc->SetActive(false);
        // Adding the component is enough to close the screen: the first test finds it inactive
        // before any frame has run.
        screen = screenObj->AddComponent<SettingScreen>();
        ReadFields(*screen, {{"_camera", "SettingsCamera"}, {"_escButton", "Screen/Esc"}});
        // Every switch the screen reports adds one, so an unchanged count shows that a call was
        // refused or a close was silent.
        screen->OnStateSwitched.AddListener([this] { ++switched; });
        cam = camObj;
        escButton = esc;
    }
    GameObject* screenObj = nullptr;
    GameObject* cam = nullptr;
    GameObject* escButton = nullptr;
    SettingScreen* screen = nullptr;
    int switched = 0;
};

}  // namespace

TEST_F(SettingScreenTest, StartsClosedAndTheMenuKeyOpensAndClosesItWithItsCamera) {
    EXPECT_FALSE(screenObj->activeSelf());
    EXPECT_FALSE(SettingScreen::IsActive());
    EXPECT_FALSE(OverlayGate::IsUp(OverlayMember::SettingScreen));

    // The key press reaches the screen through this hook and has the same effect as calling
    // SwitchScreenState directly.
    GameHooks::Call(GameHooks::switchSettingsScreen);
    EXPECT_TRUE(SettingScreen::IsActive());
    EXPECT_TRUE(OverlayGate::IsUp(OverlayMember::SettingScreen)) << "the screen provides its gate member";
    EXPECT_TRUE(cam->activeSelf());
    EXPECT_EQ(switched, 1);

    screen->SwitchScreenState();
    EXPECT_FALSE(SettingScreen::IsActive());
    EXPECT_FALSE(cam->activeSelf());
    EXPECT_EQ(switched, 2);

    // The frame after this completes the destruction. Static state has to be cleared with it, or
    // the gate and the hook would go on referring to a screen that no longer exists.
    w.Destroy(screenObj);
    Frame();
    EXPECT_FALSE(SettingScreen::IsActive());
    EXPECT_FALSE(OverlayGate::IsUp(OverlayMember::SettingScreen));
    EXPECT_FALSE(GameHooks::switchSettingsScreen) << "the hook goes with the screen";
}

TEST_F(SettingScreenTest, TheMenuKeyIsIgnoredWhileTheChatInputIsOpen) {
    bool chatOpen = true;
    // The provider captures chatOpen by reference, so changing the variable below changes what the
    // gate answers on the next call.
    OverlayGate::Provide(OverlayMember::Chat, [&] { return chatOpen; });
    screen->SwitchScreenState();
    EXPECT_FALSE(SettingScreen::IsActive());
    EXPECT_FALSE(cam->activeSelf());
    EXPECT_EQ(switched, 0);
    chatOpen = false;
    screen->SwitchScreenState();
    EXPECT_TRUE(SettingScreen::IsActive());
}

TEST_F(SettingScreenTest, TheAdCountdownShutsTheScreenAndItsCameraOnTheNextFrame) {
    bool countdown = false;
    OverlayGate::Provide(OverlayMember::AdsScreen, [&] { return countdown; });
    screen->SwitchScreenState();
    Frame();
    ASSERT_TRUE(SettingScreen::IsActive());
    countdown = true;
    // Unlike an open chat, the countdown does not refuse the switch itself. These two calls end
    // with the screen open, and it is the next frame that shuts it.
    screen->SwitchScreenState();
    screen->SwitchScreenState();  // closed and opened again while the countdown is up
    ASSERT_TRUE(SettingScreen::IsActive());
    // The count is 3 here, one for each switch so far, and must still be 3 after the forced close.
    const int before = switched;
    Frame();
    EXPECT_FALSE(SettingScreen::IsActive());
    EXPECT_FALSE(cam->activeSelf()) << "the screen's camera is not left showing";
    EXPECT_EQ(switched, before) << "a forced close raises no event";
}

TEST_F(SettingScreenTest, OnATouchDeviceTheCloseButtonShowsAfterHalfASecond) {
    screen->SwitchScreenState();
    // A full second is twice the wait used on touch devices, so a button that was merely late
    // would have shown by now.
    Run(1.0);
    EXPECT_FALSE(escButton->activeSelf()) << "desktop: never";

    screen->SwitchScreenState();
    screen->SetIsMobile(true);
    screen->SwitchScreenState();
    // 27 frames make 0.45 s, short of the half second; the 6 frames of the next run bring it to
    // 0.55 s.
    Run(0.45);
    EXPECT_FALSE(escButton->activeSelf());
    Run(0.1);
    EXPECT_TRUE(escButton->activeSelf());
    screen->SwitchScreenState();
    EXPECT_FALSE(escButton->activeSelf()) << "hidden again when the screen closes";
    // The open time starts again from zero, so the button has to wait its half second at the next
    // opening too.
    EXPECT_EQ(screen->timeOpen(), 0.0f);
}

TEST_F(FrontEndTest, TabsSwitchByTheTable) {
    auto* header = w.CreateGameObject("Header")->AddComponent<SettingsHeader>();
    std::vector<Stateble*> tabs;
    std::vector<GameObject*> pages;
    // Ids start at 1 while the vectors start at 0, so tabs[0] has id 1 and tabs[2] has id 3.
    for (int id : {1, 2, 3}) {
        GameObject* tab = w.CreateGameObject("Tab" + std::to_string(id));
        w.CreateGameObject("Active", &tab->transform());
        w.CreateGameObject("Default", &tab->transform());
        pages.push_back(w.CreateGameObject("Page" + std::to_string(id)));
        auto* s = tab->AddComponent<Stateble>();
        const std::string base = "Tab" + std::to_string(id);
        ReadFields(*s, {{"_active", base + "/Active"}, {"_default", base + "/Default"},
                        {"_screen", "Page" + std::to_string(id)}, {"_id", id}});
        // A tab reports its id and new state to the header, which then sets the other tabs to
        // passive. The header finds them in the list filled on the next line, so a tab needs both
        // the listener and the entry.
        s->OnStateSwitched.AddListener(header, [header](int tid, bool on) { header->SwitchScreen(tid, on); });
        header->statebles().emplace_back(s);
        tabs.push_back(s);
    }
    auto state = [&] {
        std::string out;
        for (size_t i = 0; i < tabs.size(); ++i) {
            GameObject& t = tabs[i]->gameObject();
            const bool a = t.transform().Find("Active")->gameObject().activeSelf();
            const bool d = t.transform().Find("Default")->gameObject().activeSelf();
            const bool p = pages[i]->activeSelf();
            // One letter per tab: 'A' for the active look with its page shown, 'p' for the passive
            // look with its page hidden, and '?' for any mixture. "ppA" thus means that only the
            // third tab is selected.
            out += (a && !d && p) ? 'A' : (!a && d && !p) ? 'p' : '?';
        }
        return out;
    };
    // New objects are active, so both looks and the page of each tab are showing at once, which is
    // neither of the two clean states.
    EXPECT_EQ(state(), "???") << "untouched tabs keep their placed looks";

    struct Step {
        std::function<void()> act;
        const char* after;
    };
    const Step steps[] = {
        {[&] { tabs[0]->MakeActive(); }, "App"},
        {[&] { header->SwitchScreen(3, false); }, "App"},  // a deselection changes nothing
        {[&] { tabs[2]->MakeActive(); }, "ppA"},
        {[&] { tabs[0]->MakeActive(); }, "App"},
        // Tab 3 given a look of its own first, to show that its own selection leaves it alone.
        {[&] {
             // Tab 3 is passive at this point, with its default look on and its page hidden.
             // Switching on the active look as well makes it '?', and a header that touched the
             // selected tab would turn it into 'A' or 'p'.
             tabs[2]->transform().Find("Active")->gameObject().SetActive(true);
             header->SwitchScreen(3, true);
         },
         "pp?"},
        {[&] { tabs[1]->MakePassive(); }, "pp?"},
    };
    for (const Step& s : steps) {
        // The steps build on each other, so their order matters: each starts from the state the
        // one before it left.
        s.act();
        EXPECT_EQ(state(), s.after);
    }
}

TEST_F(FrontEndTest, AHintAddedTwiceAndRemovedOnceLeavesNeither) {
    Text* label = AddLabel("Status", "placed");
    auto* status = label->gameObject().AddComponent<StatusText>();
    ReadFields(*status, {{"_text", "Status"}, {"_defaultText", "Press E"}});
    Frame();
    EXPECT_EQ(label->text, "Press E");
    status->AddText("Jump");
    status->AddText("Jump higher");
    status->AddText("Jump");
    EXPECT_EQ(label->text, "Press E\nJump\nJump higher\nJump");
    // Removal takes out every line equal to the text, here both "Jump" lines, and compares whole
    // lines, so "Jump higher" stays.
    status->RemoveText("Jump");
    EXPECT_EQ(label->text, "Press E\nJump higher") << "whole lines only";
    status->RemoveText("Jump higher");
    EXPECT_EQ(label->text, "Press E");
    // The course's zones reach it through the hook while it exists.
    StatusTextHook::AddText("Use");
    EXPECT_EQ(label->text, "Press E\nUse");
    StatusTextHook::RemoveText("Use");
    EXPECT_EQ(label->text, "Press E");

    // A second status text removes only itself, and the first stays published.
    GameObject* other = w.CreateGameObject("Other");
    // A duplicate gives up its component but leaves its object alive, since that object may carry
    // other things.
    other->AddComponent<StatusText>();
    Frame();
    EXPECT_EQ(StatusText::Instance.get(), status);
    EXPECT_EQ(other->GetComponent<StatusText>(), nullptr);
    EXPECT_FALSE(other->IsDestroying());
    // The label and the status text share one object, so destroying it must also empty the hook.
    w.Destroy(&label->gameObject());
    Frame();
    EXPECT_FALSE(StatusTextHook::addText) << "the hook goes with the status text";
    StatusTextHook::AddText("nobody");  // skipped, not a crash
}

TEST_F(FrontEndTest, AShowScreenShowsForItsTimeFromEachShow) {
    GameObject* panel = w.CreateGameObject("Panel");
    auto* show = w.CreateGameObject("Shower")->AddComponent<ShowScreen>();
    ReadFields(*show, {{"_screen", "Panel"}});
    Frame();
    EXPECT_FALSE(panel->activeSelf()) << "starts hidden";
    show->Show();
    Frame();
    EXPECT_TRUE(panel->activeSelf());
    // One frame has passed since Show, and 117 more make 118 / 60 = 1.967 s. The 3 frames after
    // that reach 121 / 60 = 2.017 s and cross the limit.
    Run(1.95);
    EXPECT_TRUE(panel->activeSelf()) << "1.967 s after Show";
    Run(0.05);
    EXPECT_FALSE(panel->activeSelf()) << "past 2 s";
    // A second Show after the panel has timed out must bring it back, so the finished timer may
    // not linger.
    show->Show();
    Frame();
    EXPECT_TRUE(panel->activeSelf());
}

TEST_F(FrontEndTest, SceneLoaderLoadsByIndexAndRefusesAnUnknownOne) {
    auto* loader = w.CreateGameObject("Loader")->AddComponent<SceneLoader>();
    ScopedLogCapture log;
    for (int bad : {-1, 99}) {
        // An index outside the build list is logged as an error and leaves no load pending, so the
        // current scene stays.
        loader->LoadScene(bad);
        EXPECT_FALSE(w.sceneManager().HasPendingLoad()) << bad;
    }
    EXPECT_EQ(log->Count(LogLevel::Error), 2u);
    // A valid index only queues the load; the scene changes in the next frame.
    loader->LoadScene(0);
    EXPECT_TRUE(w.sceneManager().HasPendingLoad());
    Frame();
    EXPECT_EQ(w.activeScene().buildIndex(), 0);
    EXPECT_EQ(w.activeScene().name(), "BriskoMenu");
}

TEST(OurGameLink, TheDeveloperNameIsEncodedAndOnlyAPlainHostIsAccepted) {
    std::string error;
    EXPECT_EQ(OurGame::BuildLink("portal.example", "Brisko Team", error),
              "https://portal.example/games/developer?name=Brisko%20Team");
    // Characters with a meaning in a query are escaped one by one, for example & as %26 and # as
    // %23. The accented letter takes two bytes in UTF-8 and so becomes two escapes, %C3%A9. A
    // numeric port is kept.
    EXPECT_EQ(OurGame::BuildLink("portal.example:8443", "a&b=c#d/é", error),
              "https://portal.example:8443/games/developer?name=a%26b%3Dc%23d%2F%C3%A9");
    for (const char* bad : {"", "evil.example/x?", "user@host", "host name", "host:", "host:99999x", ".host", "a;b"}) {
        // Clearing the message first makes sure that each refused host sets its own, and that one
        // left from the previous round does not count.
        error.clear();
        EXPECT_EQ(OurGame::BuildLink(bad, "Team", error), "") << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // An empty developer name is refused in the same way as a bad host, with an empty link.
    EXPECT_EQ(OurGame::BuildLink("portal.example", "", error), "");
}

TEST_F(FrontEndTest, OpenOurGamesKeepsTheLinkAndRefusesABadHost) {
    auto* game = w.CreateGameObject("OurGame")->AddComponent<OurGame>();
    ScopedLogCapture log;
    game->OpenOurGames();  // headless: the link is logged, not launched
    EXPECT_EQ(game->_url, "https://games.example.com/games/developer?name=Brisko%20Team");
    EXPECT_TRUE(log->Contains("games.example.com/games/developer"));

    // The spaces and the semicolon make this host invalid. The link from the first call has to
    // stay, so _url is replaced only after a new link has been built.
    ReadFields(*game, {{"_host", "x.example; rm -rf ~"}, {"_developerName", "Me"}});
    game->OpenOurGames();
    EXPECT_EQ(game->_url, "https://games.example.com/games/developer?name=Brisko%20Team") << "unchanged";
    EXPECT_TRUE(log->Contains(LogLevel::Error, "is not a host name"));
}

TEST_F(FrontEndTest, CallOnUEventRaisesItsMomentsAndTheDelayedOnes) {
    std::vector<std::string> seen;
    GameObject* go = w.CreateGameObject("Events");
    // The object is inactive while the listeners are added, otherwise its enable event could be
    // raised before anyone listens.
    go->SetActive(false);
    auto* ev = go->AddComponent<utils::CallOnUEvent>();
    // Each listener writes its label to the shared list, so one vector records both which events
    // came and in what order.
    auto note = [&](const char* what) { return [&seen, what] { seen.push_back(what); }; };
    ev->callOnEnable.AddListener(note("enable"));
    ev->callOnDisable.AddListener(note("disable"));
    ev->OnStart.AddListener(note("start"));
    ev->OnDelayEnable.AddListener(note("delay enable"));
    ev->OnDelayStart.AddListener(note("delay start"));
    ev->OnDestroyObject.AddListener(note("destroy"));
    ScopedLogCapture log;
    // Enable is raised inside this call, whereas start waits for the object's first frame.
    go->SetActive(true);
    EXPECT_EQ(seen, std::vector<std::string>({"enable"}));
    Frame();
    EXPECT_TRUE(ev->inited);
    EXPECT_EQ(seen, std::vector<std::string>({"enable", "start"}));
    // With the frame above this makes 58 frames, or 0.967 s; the next 6 bring it to 1.067 s, past
    // the one-second delay.
    Run(0.95);
    EXPECT_EQ(seen.size(), 2u) << "nothing delayed before a second";
    Run(0.1);
    EXPECT_EQ(seen, std::vector<std::string>({"enable", "start", "delay enable", "delay start"}));
    EXPECT_TRUE(log->Contains(LogLevel::Info, "delay start event"));

    // Disabled before its delay: the delayed event never comes.
    go->SetActive(false);
    // This enable begins a new delay that the next line cancels. Start is not raised again,
    // because the object has already started.
    go->SetActive(true);
    go->SetActive(false);
    Run(1.5);
    // The object is already inactive, so destroying it adds "destroy" without another "disable".
    w.Destroy(go);
    Frame();
    EXPECT_EQ(seen, std::vector<std::string>({"enable", "start", "delay enable", "delay start", "disable", "enable",
                                              "disable", "destroy"}));
}

// The controls hint is up for its seconds on the first run, and never again.
TEST_F(FrontEndTest, TheControlsHintShowsOnTheFirstRunOnly) {
    auto build = [&] {
        GameObject* go = w.CreateGameObject("Hint");
        ReadFields(*go->AddComponent<ControlsHint>(), {{"_seconds", 2.0}});
        return go;
    };
    GameObject* first = build();
    Frame();
    EXPECT_TRUE(first->activeSelf());
    // The seen flag is stored on the first frame, not when the hint goes away, so leaving the game
    // early still counts as having seen it.
    EXPECT_EQ(prefs->GetInt(ControlsHint::kSeenKey), 1);
    EXPECT_GE(prefs->saveCount, 1) << "stored at once";
    // Together with the first frame this is 1.917 s of the 2 s set above; the next run ends at
    // 2.117 s.
    Run(1.9);
    EXPECT_TRUE(first->activeSelf());
    Run(0.2);
    EXPECT_FALSE(first->activeSelf());
    // A second hint in the same world reads the flag left by the first and hides itself on its
    // first frame.
    GameObject* second = build();
    Frame();
    EXPECT_FALSE(second->activeSelf()) << "seen before";
}
