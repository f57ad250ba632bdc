/*
 * Plays a small course from start to finish and checks what checkpoints, coins, score, lives and
 * the stored record do along the way. The Course fixture builds the save, the wallet, the
 * checkpoints and the manager, then steps enough frames for start-up unless a test asks otherwise.
 * Tests place the character directly on a trigger and step frames; the touch moves the respawn
 * point, may pay the wallet and updates the stored list. Deaths take the same path through a kill
 * volume to the LifeManager, which sends the character back to the active checkpoint. Carriers and
 * the duplicate rule of LevelConfig are covered at the end.
 */
#include <string>
#include <vector>

#include "engine/physics/Rigidbody.h"
#include "engine/ui/Widgets.h"
#include "game/character/PlayerConfigger.h"
#include "game/core/GameHooks.h"
#include "game/core/OverlayGate.h"
#include "game/course/CheckPoint.h"
#include "game/course/CoinManager.h"
#include "game/course/LifeManager.h"
#include "game/course/PlayerSave.h"
#include "tests/game/character/CharacterWorld.h"

using namespace brisko;
using namespace brisko::test;
using nlohmann::json;

namespace {

/// A straight course along +z: checkpoints every `spacing` units on one long floor, the
/// last one the finish; a save store, a wallet, the manager and the character.
struct Course : CharacterWorld {
    std::vector<CheckPoint*> points;
    std::vector<Button*> buttons;
    CheckPointManager* manager = nullptr;
    CoinManager* wallet = nullptr;
    PlayerSave* save = nullptr;
    Text* message = nullptr;
    Text* scoreText = nullptr;
    GameObject* winScreen = nullptr;

    // A negative startFrames means enough frames for the whole start-up, while 0 lets a test step
    // through it alone. The default playerZ of -5 stands short of the first trigger, so nothing is
    // touched by accident.
    explicit Course(int count = 5, float spacing = 25, std::string stored = "", bool finishHasButton = true,
                    float playerZ = -5, int startFrames = -1) {
        // The record must be in the preferences before the save component is created; without one,
        // the course begins as a first start.
        if (!stored.empty()) {
            PlayerProgress p;
            p.checkpoints = stored;
            w.prefs().SetString("save", p.ToJson());
        }
        save = w.CreateGameObject("Save")->AddComponent<PlayerSave>();
        wallet = w.CreateGameObject("Wallet")->AddComponent<CoinManager>();
        // Centred at 150 and 400 long, the floor runs from -50 to 350, well past the last
        // checkpoint in these tests.
        AddFloor(0, {20, 1, 400}, {0, 0, 150});
        message = w.CreateGameObject("Message")->AddComponent<Text>();
        scoreText = w.CreateGameObject("Score")->AddComponent<Text>();
        winScreen = w.CreateGameObject("Win");
        winScreen->SetActive(false);
        json list = json::array();
        for (int i = 0; i < count; ++i) {
            const std::string name = "CP" + std::to_string(i);
            GameObject* go = w.CreateGameObject(name);
            go->transform().SetPosition({0, kFeet, spacing * i});
            auto* box = go->AddComponent<BoxCollider>();
            // A trigger lets the character walk through while still reporting the touch. It is 2
            // deep, so checkpoint i covers about 1 unit on either side of spacing * i.
            box->SetIsTrigger(true);
            box->SetSize({6, 3, 2});
            const bool finish = i == count - 1;
            Button* button = nullptr;
            if (!finish || finishHasButton) button = w.CreateGameObject(name + "Button")->AddComponent<Button>();
            auto* cp = go->AddComponent<CheckPoint>();
            // The index follows the order of creation, and only the last checkpoint is the finish.
            // The button field is left out altogether when there is no button.
            json f = {{"_checkPointIndex", i}, {"IsFinish", finish}};
            if (button) f["_checkPointButton"] = name + "Button";
            ReadFields(*cp, f);
            points.push_back(cp);
            buttons.push_back(button);
            list.push_back(name);
        }
        manager = w.CreateGameObject("Course")->AddComponent<CheckPointManager>();
        // The fields name scene objects, so the checkpoints, texts and win screen are all created
        // before the manager reads them.
        json m = {{"_checkPoints", list}, {"_newcheckpointText", "Message"}, {"_text", "Score"}, {"_winScreen", "Win"}};
        ReadFields(*manager, m);
        AddPlayer({0, 0, playerZ});
        // Init takes the player's transform, so the player has to be added first.
        manager->Init(&player->transform());
        // The start-up wakes one checkpoint a frame.
        for (int i = 0; i < (startFrames < 0 ? count + 5 : startFrames); ++i) Frame();
    }
    std::string StoredList() {
        PlayerProgress::ReadResult r;
        return PlayerProgress::FromJson(w.prefs().GetString("save"), r).checkpoints;
    }
    /// Puts the character on checkpoint i and lets the trigger see it.
    void Touch(int i) {
        // The position is set directly, so checkpoints in between are not crossed and stay as they
        // were.
        player->transform().SetPosition(points[i]->transform().position());
        Frame();
        Frame();
    }
    // Puts the character 20 units past the finish, clear of all triggers, so that the next Touch
    // counts as a new entry.
    void AwayFromAll() {
        player->transform().SetPosition({0, kFeet, points.back()->transform().position().z + 20});
        Frame();
    }
};

}  // namespace

TEST(CheckPointManager, FirstStartStoresOnlyTheStartAsAvailable) {
    Course c(5);
    ASSERT_TRUE(c.manager->started());
    EXPECT_EQ(c.StoredList(), "[true,false,false,false,false]");
    EXPECT_TRUE(c.buttons[0]->interactable);
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(c.buttons[i]->interactable) << i;
    // Five checkpoints 25 apart span 4 * 25 = 100 from first to last.
    EXPECT_FLOAT_EQ(c.manager->distance(), 100.0f);
}

TEST(CheckPointManager, NewCheckpointsPayOnceTheStartNever) {
    Course c(5);
    c.Touch(0);
    EXPECT_EQ(c.wallet->Coins(), 0) << "the start never pays";
    EXPECT_EQ(c.manager->ActiveIndex(), 0);

    // Reaching checkpoint 3 pays 50 and unlocks that one alone; 1 and 2 were skipped and stay
    // locked.
    c.Touch(3);
    EXPECT_EQ(c.wallet->Coins(), 50);
    EXPECT_EQ(c.StoredList(), "[true,false,false,true,false]");
    EXPECT_TRUE(c.buttons[3]->interactable);
    c.Run(1.0);
    EXPECT_GT(c.message->alpha(), 0.2f) << "the new-checkpoint message fades in";

    // Leaving first makes the second touch a real one; without it the character would simply still
    // be inside the trigger.
    c.AwayFromAll();
    c.Touch(3);
    EXPECT_EQ(c.wallet->Coins(), 50) << "a second touch pays nothing";
    EXPECT_EQ(c.manager->ActiveIndex(), 3);

    // The respawn point follows the latest touch, not the furthest one, and the checkpoint that
    // was active before becomes passive.
    c.Touch(1);
    EXPECT_EQ(c.manager->ActiveIndex(), 1) << "an earlier checkpoint moves the respawn point back";
    EXPECT_EQ(c.points[3]->State, CheckPointState::passive);
}

TEST(CheckPointManager, TheFinishWinsAndPays) {
    for (bool withButton : {true, false}) {
        SCOPED_TRACE(withButton ? "finish with a menu button" : "finish without one");
        Course c(5, 25, "", withButton);
        c.Touch(4);
        // The win itself pays 150. A finish with a menu button also pays the usual 50 for a new
        // checkpoint, which makes 200.
        EXPECT_EQ(c.wallet->Coins(), withButton ? 200 : 150);
        EXPECT_TRUE(c.manager->IsWin);
        EXPECT_TRUE(OverlayGate::IsUp(OverlayMember::CourseWon));
        EXPECT_TRUE(c.winScreen->activeSelf());
        EXPECT_FALSE(c.points[4]->gameObject().activeSelf()) << "a win cannot repeat";
        // Going back to the start ends the win: the flag drops, the screen closes and the finish
        // object becomes active again.
        c.manager->SelectCheckPoint(0);
        c.Frame();
        EXPECT_FALSE(c.manager->IsWin);
        EXPECT_FALSE(c.winScreen->activeSelf());
        EXPECT_TRUE(c.points[4]->gameObject().activeSelf());
    }
}

// Arriving at the finish through the menu, or again in the same run, neither pays nor wins.
TEST(CheckPointManager, TheFinishPaysAndWinsOncePerRun) {
    Course c(5);
    c.Touch(2);
    c.Touch(4);
    // Checkpoint 2 pays 50 and the finish 50 + 150, so 250 in all.
    ASSERT_EQ(c.wallet->Coins(), 250);
    c.manager->CloseWinScreen();
    c.manager->SelectCheckPoint(4);
    c.Run(0.5);
    EXPECT_EQ(c.wallet->Coins(), 250) << "choosing the finish from the menu";
    EXPECT_FALSE(c.manager->IsWin);
    // Choosing checkpoint 2 brings the finish object back but does not begin a new run, so
    // touching it again is still unpaid.
    c.manager->SelectCheckPoint(2);
    c.Run(0.5);
    ASSERT_TRUE(c.points[4]->gameObject().activeSelf());
    c.Touch(4);
    EXPECT_EQ(c.wallet->Coins(), 250) << "walking back to it in the same run";
    EXPECT_FALSE(c.manager->IsWin);
    EXPECT_EQ(c.manager->ActiveIndex(), 4) << "it is still the respawn point";

    c.manager->SelectCheckPoint(0);  // a new run
    c.Run(0.5);
    c.Touch(4);
    // A new run pays the win again but not the 50 for a checkpoint that is already unlocked: 250 +
    // 150 = 400.
    EXPECT_EQ(c.wallet->Coins(), 400);
    EXPECT_TRUE(c.manager->IsWin);
}

// A checkpoint touched while the start-up is still waking the course pays by the stored list,
// and the menu shows no mark until that list is known.
TEST(CheckPointManager, StartUpTouchesPayByTheStoredList) {
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored as available" : "stored as not available");
        // The player starts at z 25, on checkpoint 1, and no frames have run, so the touch falls
        // within the start-up. Checkpoint 1 is either already unlocked in the stored list and pays
        // nothing, or is new and pays 50.
        Course c(3, 25, stored ? "[true,true,false]" : "[true,false,false]", true, 25, 0);
        c.Frame();
        // From the first frame the menu shows the stored list, never everything unlocked.
        EXPECT_TRUE(c.buttons[0]->interactable);
        EXPECT_EQ(c.buttons[1]->interactable, stored);
        EXPECT_FALSE(c.buttons[2]->interactable);
        c.Run(0.5);
        ASSERT_TRUE(c.manager->started());
        EXPECT_EQ(c.wallet->Coins(), stored ? 0 : 50);
        // Both cases end with the same list; only the payment tells them apart.
        EXPECT_EQ(c.StoredList(), "[true,true,false]");
        EXPECT_TRUE(c.buttons[1]->interactable);
        EXPECT_FALSE(c.buttons[2]->interactable);
    }
}

TEST(CheckPointManager, ScoreIsDistancePlusAShrinkingTimeBonus) {
    struct Case {
        double arriveAt;
        int expected;
    };
    // The course is 100 long, so totals of 200, 150 and 100 mean time bonuses of 100, 50 and 0.
    for (const Case& k : {Case{60, 200}, Case{225, 150}, Case{240, 100}}) {
        SCOPED_TRACE("finish at " + std::to_string(k.arriveAt) + " s");
        // Time is counted from the level load and advances in steps of 0.25 s. The slack of 1e-6
        // in the loop keeps a rounding error from adding one more step.
        Course c(5);
        while (c.w.time().time - c.w.time().levelLoadTime < k.arriveAt - 1e-6) c.Frame(0.25);
        c.player->transform().SetPosition({0, kFeet, 97.5f});  // just short of the finish
        // This frame records the distance walked before the touch ends the run, because the score
        // is built from progress.
        c.Frame();
        c.Touch(4);
        const int score = std::stoi(c.scoreText->text);
        EXPECT_NEAR(score, k.expected, 6) << "the character stops a little short of the finish line";
        EXPECT_EQ(c.manager->scoreTotal(), score);
    }
}

TEST(CheckPointManager, ProgressNeverShrinksExceptBySelecting) {
    Course c(5);
    // Halfway along the 100 units gives 0.5; the walk back to 10 would give 0.1 if progress
    // followed the position.
    c.player->transform().SetPosition({0, kFeet, 50});
    c.Frame();
    EXPECT_NEAR(c.manager->progress(), 0.5f, 0.01f);
    c.player->transform().SetPosition({0, kFeet, 10});
    c.Frame();
    EXPECT_NEAR(c.manager->progress(), 0.5f, 0.01f) << "walking back keeps the best";
    c.manager->SelectCheckPoint(0);
    c.Frame();
    EXPECT_NEAR(c.manager->progress(), 0.0f, 0.02f);
    // Valid indices here are 0 to 4. The character must stay at z 0, where the previous selection
    // put it.
    c.manager->SelectCheckPoint(17);  // not a checkpoint: reported, nothing moves
    EXPECT_NEAR(c.player->transform().position().z, 0.0f, 0.01f);
}

TEST(CheckPointManager, StoredListsAreReadLeniently) {
    struct Case {
        const char* stored;
        const char* listAfter;  // what the manager holds, as stored text
    };
    // A list that is too short is filled up with false. One that cannot be read as booleans, such
    // as [1,0], is dropped as a whole, leaving only the start unlocked.
    const Case cases[] = {
        {"[true,true,false,false,false]", "[true,true,false,false,false]"},
        {"[true,true]", "[true,true,false,false,false]"},  // the course gained checkpoints
        {"not a list", "[true,false,false,false,false]"},
        {"[1,0]", "[true,false,false,false,false]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        ScopedLogCapture log;
        Course c(5, 25, k.stored);
        json held = json::array();
        for (bool b : c.manager->availability()) held.push_back(b);
        EXPECT_EQ(held.dump(), k.listAfter);
        EXPECT_EQ(c.buttons[1]->interactable, held[1].get<bool>());
        // The finish is index 4, so a stored list of two entries must really have been grown to
        // five for this touch to be recorded.
        c.Touch(4);
        EXPECT_TRUE(c.manager->availability()[4]);
    }
}

TEST(LifeManager, HeartsTheDieScreenAndTheWaysBack) {
    Course c(3);
    GameObject* ui = c.w.CreateGameObject("Lives");
    json hearts = json::array();
    // Four icons are made for three lives, so the surplus one can be checked to stay hidden.
    for (int i = 0; i < 4; ++i) {
        c.w.CreateGameObject("Heart" + std::to_string(i), &ui->transform());
        hearts.push_back("Lives/Heart" + std::to_string(i));
    }
    for (const char* n : {"Die", "Resp", "Reload"}) c.w.CreateGameObject(n, &ui->transform());
    auto* lives = ui->AddComponent<LifeManager>();
    json f = {{"_lifeGOs", hearts}, {"_dieStreen", "Lives/Die"}, {"_respButton", "Lives/Resp"},
              {"_reloadButton", "Lives/Reload"}};
    CharacterWorld::ReadFields(*lives, f);
    auto shown = [&](const char* n) { return c.w.FindByPath(std::string("Lives/") + n)->activeSelf(); };
    // This touch makes checkpoint 1 the respawn point, so each later return should land at z 25.
    c.Touch(1);
    c.player->transform().SetPosition({0, kFeet, 40});
    lives->OnRewarded(1, "Life");
    c.Frame();
    EXPECT_NEAR(c.player->transform().position().z, 40.0f, 0.5f) << "a life reward while alive moves nobody";
    EXPECT_FALSE(GameHooks::PointerWanted());

    // A kill volume under a moving carrier.
    GameObject* carrier = c.w.CreateGameObject("Carrier");
    carrier->transform().SetPosition({0, 0, 60});
    GameObject* kill = c.w.CreateGameObject("Kill");
    // The volume covers z 58 to 62, clear of the checkpoints at 0, 25 and 50, so a death does not
    // also touch one of them.
    kill->transform().SetPosition({0, kFeet, 60});
    auto* killBox = kill->AddComponent<BoxCollider>();
    killBox->SetIsTrigger(true);
    killBox->SetSize({4, 3, 4});
    kill->AddComponent<DieCollider>();
    std::vector<bool> died;
    c.motor->OnDie.AddListener([&](bool d) { died.push_back(d); });

    for (int life = 3; life >= 1; --life) {
        SCOPED_TRACE("dying with " + std::to_string(life) + " lives");
        // The character is attached to the carrier again in each round, because dying must detach
        // it every time.
        c.player->transform().SetParent(&carrier->transform(), true);
        c.player->transform().SetPosition({0, kFeet, 60});
        c.Frame();
        c.Frame();
        EXPECT_TRUE(lives->isDead());
        EXPECT_EQ(c.player->transform().parent(), nullptr) << "the carrier lets go";
        EXPECT_TRUE(shown("Die"));
        EXPECT_TRUE(GameHooks::PointerWanted()) << "the die screen frees the cursor";
        lives->OnRewarded(50, "Coin");
        EXPECT_TRUE(lives->isDead()) << "a coin reward does not bring the player back";
        // MinusLife both spends a heart and brings the player back, so after it the count is one
        // lower and the death is over.
        lives->MinusLife();
        c.Frame();
        EXPECT_FALSE(lives->isDead());
        EXPECT_EQ(lives->lives(), life - 1);
        EXPECT_NEAR(c.player->transform().position().z, 25.0f, 0.01f) << "back at the active checkpoint";
    }
    // Each of the three rounds reports a death as true and then the return as false.
    EXPECT_EQ(died, (std::vector<bool>{true, false, true, false, true, false}));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(shown(("Heart" + std::to_string(i)).c_str()));
    // With no hearts left the respawn button gives way to the reload button.
    EXPECT_FALSE(shown("Resp"));
    EXPECT_TRUE(shown("Reload"));

    c.player->transform().SetPosition({0, kFeet, 60});
    c.Frame();
    c.Frame();
    // At zero lives MinusLife changes nothing, so the player stays dead until a life reward
    // arrives.
    lives->MinusLife();
    EXPECT_TRUE(lives->isDead()) << "no heart left to spend";
    lives->OnRewarded(1, "Life");
    EXPECT_FALSE(lives->isDead());

    // Restart refills the hearts and returns to the first checkpoint, but leaves the unlocked list
    // alone.
    lives->Restart();
    c.Frame();
    EXPECT_TRUE(c.manager->availability()[1]) << "starting over keeps what was reached";
    EXPECT_EQ(c.StoredList(), "[true,true,false]");
    EXPECT_EQ(lives->lives(), 3);
    EXPECT_TRUE(shown("Heart0") && shown("Heart1") && shown("Heart2"));
    EXPECT_FALSE(shown("Heart3")) << "exactly three hearts, whatever the icon count";
    EXPECT_NEAR(c.player->transform().position().z, 0.0f, 0.01f) << "back at the first checkpoint";
    EXPECT_TRUE(shown("Resp"));
}

TEST(DieCollider, OnlyACharacterTaggedPlayerDies) {
    Course c(3);
    auto* lives = c.w.CreateGameObject("Lives")->AddComponent<LifeManager>();
    GameObject* kill = c.w.CreateGameObject("Kill");
    kill->transform().SetPosition({0, kFeet, 60});
    auto* box = kill->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    box->SetSize({4, 3, 4});
    kill->AddComponent<DieCollider>();
    // A crate tagged "Player" on a body, with no motor, falls through.
    GameObject* crate = c.w.CreateGameObject("Crate");
    crate->tag = "Player";
    crate->transform().SetPosition({0, kFeet, 60});
    crate->AddComponent<BoxCollider>();
    // A kinematic body is not moved by gravity, so the crate stays inside the volume for both
    // frames.
    crate->AddComponent<Rigidbody>()->SetIsKinematic(true);
    c.Frame();
    c.Frame();
    EXPECT_FALSE(lives->isDead());
    // The same volume then kills the real character, which shows that the crate was spared by the
    // rule and not by a volume that does nothing.
    c.player->transform().SetPosition({0, kFeet, 60});
    c.Frame();
    c.Frame();
    EXPECT_TRUE(lives->isDead());
}

TEST(CheckPointManager, ACourseOfLengthZeroKeepsProgressAtZero) {
    // The capture is opened before the course is built, because the message is logged during its
    // start-up.
    ScopedLogCapture log;
    Course c(2, 0);  // both checkpoints at the same z
    EXPECT_TRUE(log->Contains("not ahead of the first"));
    // Progress divides by the course length, which is 0 here. Standing 40 units ahead must still
    // give exactly 0 rather than infinity.
    c.player->transform().SetPosition({0, kFeet, 40});
    c.Frame();
    EXPECT_EQ(c.manager->progress(), 0.0f);
    EXPECT_EQ(c.manager->score(), 0.0f);
}

TEST(LifeManager, FewerThanThreeHeartsShowWhatExists) {
    Course c(2);
    GameObject* ui = c.w.CreateGameObject("Lives");
    c.w.CreateGameObject("Heart0", &ui->transform());
    auto* lives = ui->AddComponent<LifeManager>();
    json f = {{"_lifeGOs", {"Lives/Heart0"}}};
    CharacterWorld::ReadFields(*lives, f);
    // One death leaves two of three lives, so the only icon stays visible. The die screen and
    // buttons are not set here, and the manager has to cope without them.
    lives->PlayerDead();
    lives->MinusLife();
    EXPECT_TRUE(c.w.FindByPath("Lives/Heart0")->activeSelf());
    lives->Restart();
    EXPECT_TRUE(c.w.FindByPath("Lives/Heart0")->activeSelf());
    EXPECT_EQ(lives->lives(), 3);
}

TEST(Carrier, ARemovedCarrierNeverTakesTheCharacterWithIt) {
    Course c(3);
    GameObject* carrier = c.w.CreateGameObject("Carrier");
    carrier->transform().SetPosition({0, 0, 20});
    c.player->transform().SetParent(&carrier->transform(), true);
    // Destroying an object normally takes its children along. The Ref shows whether the player
    // survived, and it is asserted before c.player is used again.
    Ref<GameObject> player(c.player);
    c.w.Destroy(carrier);
    c.Frame();
    ASSERT_TRUE(player);
    EXPECT_EQ(c.player->transform().parent(), nullptr);
    EXPECT_EQ(RobloxController::Instance.get(), c.motor);
}

TEST(LevelConfig, TheFirstStaysADuplicateRemovesItself) {
    World w;
    auto* first = w.CreateGameObject("A")->AddComponent<LevelConfig>();
    GameObject* b = w.CreateGameObject("B");
    b->AddComponent<LevelConfig>();
    // The duplicate is gone after this frame, while the first one keeps Instance.
    w.Frame(1.0 / 60);
    EXPECT_EQ(LevelConfig::Instance.get(), first);
    EXPECT_EQ(b->GetComponent<LevelConfig>(), nullptr);
    EXPECT_NE(w.Find("B"), nullptr) << "only the component goes";
}
