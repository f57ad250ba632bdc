// The sign-in prompt with the portal's stand-in: what the record keeps after a success or
// a failure, the button, and the reload after a sign-in the player asked for.
#include "AdsTestWorld.h"
#include "game/ads/AuthorizeScreen.h"
#include "game/ads/PortalSignIn.h"
#include "game/course/CourseTypes.h"
#include "game/course/PlayerProgress.h"

using namespace brisko;
using namespace brisko::test;
using nlohmann::json;

namespace {

// Fixture for the sign-in prompt. The base constructor sets up the world first; this one then
// installs the fake portal and registers the course types, which the scene's PlayerSave needs,
// before any scene is loaded.
class AuthorizeTest : public AdsTest {
protected:
    AuthorizeTest() : portal(&PortalSignIn::UseFake()) {
        RegisterCourseTypes();
    }
    void LoadPrompt(int askAuthorize = 0) {
        // The record is written to the store before the scene loads, so the prompt starts from it.
        // All fields other than askAuthorize keep their defaults.
        PlayerProgress p;
        p.askAuthorize = askAuthorize;
        prefs->SetString("save", p.ToJson());
        Load(json::parse(R"([
          {"name": "Save", "components": [{"type": "PlayerSave"}]},
          {"name": "SignIn", "components": [{"type": "AuthorizeScreen", "_text": "SignIn/Message",
             "_authorizeButton": "SignIn/Button", "_authorizeScreenReject": "SignIn/Reject"}],
           "children": [{"name": "Message", "components": [{"type": "Text"}]}, {"name": "Button"},
                        {"name": "Reject", "active": false}]}])"));
        Run(0.5);
        // Fetched again on each load, since a test may load the prompt twice and the earlier
        // pointer belongs to the replaced scene.
        screen = AuthorizeScreen::Instance.get();
    }
    // Parses what is in the store, not the component's copy, so a change shows up here only once
    // it has been saved.
    PlayerProgress Stored() {
        PlayerProgress::ReadResult r;
        return PlayerProgress::FromJson(prefs->GetString("save"), r);
    }
    bool Shown(const char* path) { return w.FindByPath(std::string("SignIn/") + path)->activeSelf(); }
    FakePortalSignIn* portal;
    AuthorizeScreen* screen = nullptr;
};

}  // namespace

TEST_F(AuthorizeTest, AskedSuccessIsStoredOnceAndReloadsTheFirstScene) {
    LoadPrompt();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(Shown("Button")) << "offered while not signed in";
    EXPECT_FALSE(Shown("Message"));
    screen->Authorize();
    EXPECT_TRUE(screen->askAuthorization());
    EXPECT_EQ(portal->begun, 1);
    // Taken after the press, so the count below covers only the save made by the portal's answer.
    const int saves = prefs->saveCount;
    // Up to the frame the portal answers in; the reload to the first scene ends that frame.
    for (int i = 0; i < 120 && portal->pending(); ++i) Frame();
    // The loop gives up after 120 frames (15 s). From here on `screen` is not used, because the
    // reload replaces its scene.
    ASSERT_FALSE(portal->pending());
    EXPECT_EQ(Stored().askAuthorize, 1);
    EXPECT_EQ(prefs->saveCount, saves + 1);
    // Load gives the test scene build index 1, so 0 can only come from the reload.
    EXPECT_EQ(w.sceneManager().GetActiveScene().buildIndex(), 0) << "the first scene reloads";
    // The reloaded menu's prompt no longer offers the sign-in.
    Run(0.5);
    // Looked up afresh, as the button now belongs to the reloaded scene.
    GameObject* button = w.FindByPath("SignIn/Button");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->activeSelf());
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Authorize Suxess"));
}

TEST_F(AuthorizeTest, ASecondOrUnaskedSuccessSavesNothingAndDoesNotReload) {
    LoadPrompt(1);
    EXPECT_FALSE(Shown("Button")) << "already signed in";
    const int saves = prefs->saveCount;
    screen->AuthorizeSuxess();  // the portal reports without a press here
    Frame();
    EXPECT_EQ(prefs->saveCount, saves);
    EXPECT_TRUE(screen->authorized());
    EXPECT_FALSE(Shown("Message"));
    EXPECT_FALSE(w.sceneManager().HasPendingLoad());

    // Second case: the record says not signed in, but no press was made. The success is stored,
    // yet the reload depends on the request flag of this scene's prompt.
    LoadPrompt(0);
    screen->AuthorizeSuxess();
    EXPECT_EQ(Stored().askAuthorize, 1);
    EXPECT_FALSE(w.sceneManager().HasPendingLoad()) << "not asked for in this scene";
}

TEST_F(AuthorizeTest, AFailureIsStoredOnceAndShowsNoPanel) {
    LoadPrompt();
    portal->succeed = false;
    screen->Authorize();
    // Eight frames give the portal time to answer with the failure set above.
    Run(1.0);
    EXPECT_EQ(Stored().askReject, 1);
    EXPECT_EQ(Stored().askAuthorize, 0);
    EXPECT_FALSE(Shown("Reject"));
    EXPECT_TRUE(Shown("Button")) << "the player can try again";
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Authorize Reject"));
    const int saves = prefs->saveCount;
    // A repeated refusal reaches the handler directly. The record already holds askReject 1, so it
    // must not write again.
    screen->AuthorizeReject();
    Frame();
    EXPECT_EQ(prefs->saveCount, saves) << "stored once";
    EXPECT_TRUE(screen->askReject());
}
