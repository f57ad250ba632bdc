/*
 * Exercises the progress store from first start to scene change: which record it loads, what it
 * writes back and when queued callbacks get to run. A typical test puts text under the "save" key,
 * adds a PlayerSave, steps the world by frames, then compares the progress in memory with the
 * stored text. The load happens at the store's first frame, or sooner if Progress or Save needs
 * it, so the stored text has to be in place before that. Memory and storage are compared
 * separately because the platform tag is set in memory on load and reaches storage with a later
 * Save.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include "game/course/CourseTestSupport.h"
#include "game/course/CourseTypes.h"
#include "game/course/PlayerStoreConsts.h"

using namespace brisko;
using namespace brisko::test;
using nlohmann::json;

namespace {

/// Records which callbacks ran, in which frame.
struct RunLog {
    std::vector<std::string> entries;
    // The frame number is read when the callback runs, not when it is made, so "B@2" means that B
    // ran in frame 2. The lambda holds this log and the world by address, so both must outlive the
    // queue that keeps it.
    std::function<void()> Entry(World& w, std::string id) {
        return [this, &w, id] { entries.push_back(id + "@" + std::to_string(w.time().frameCount)); };
    }
};

/// Reads the language at its own first frame, as the localization does.
class LanguageReader : public Component {
public:
    std::string language;
    void Start() override {
        // Without a live store the language stays empty, so a reader that came too early shows up
        // as a failed comparison rather than a crash.
        if (auto* save = PlayerSave::Instance.get()) language = save->Progress().language;
    }
};

// Builds the progress expected after a load: defaults, then the "isMobile" tag that loading puts
// in memory, then the edits of the case. The edit runs last, so it could also override the tag.
PlayerProgress Expected(std::function<void(PlayerProgress&)> edit) {
    PlayerProgress p;
    p.platform = "isMobile";
    edit(p);
    return p;
}

}  // namespace

TEST_F(CourseTest, FirstStartStoresDefaultsBeforeTheFirstReader) {
    PlayerSave* save = AddSave();
    std::string seenStored;
    // Starts at -1, a value no save count has, so a callback that did not run cannot pass for one
    // that saw zero saves.
    int seenSaves = -1;
    PlayerProgress seen;
    // The values are copied inside the callback because the order is under test: checks made after
    // the frame could not tell whether the defaults were stored before or after the reader ran.
    save->ExecuteMyDelegateInQueue([&] {
        seenStored = Stored();
        seenSaves = prefs->saveCount;
        seen = save->Progress();
    });
    // Queueing a callback does not load the record by itself; the first frame does.
    EXPECT_FALSE(save->DataIsload());
    Frame();
    EXPECT_TRUE(save->DataIsload());
    EXPECT_EQ(seenStored, kFreshRecord);
    EXPECT_GE(seenSaves, 1) << "the fresh record is flushed before readers run";
    EXPECT_EQ(seen, Expected([](PlayerProgress&) {}));
    EXPECT_EQ(Stored(), kFreshRecord) << "the platform tag stays in memory until the next Save";
}

TEST(PlayerSaveFile, FirstStartWritesTheFreshRecordToTheFileAndReadsItBack) {
    TempDir dir;
    {
        // The inner scope ends the world before the file is opened again, so the check sees what
        // really reached the disk and not a value still held in memory.
        World w(FileOptions(dir.File()));
        w.CreateGameObject("Save")->AddComponent<PlayerSave>();
        w.Frame(1.0 / 60);
    }
    json file = ReadJsonFile(dir.File());
    ASSERT_TRUE(file.is_object());
    // The record is JSON text inside a JSON file: "save" holds a string that has to be parsed a
    // second time, not a nested object.
    ASSERT_TRUE(file["save"].is_string());
    EXPECT_EQ(file["save"].get<std::string>(), kFreshRecord);

    // A later start reads the record without rewriting it, and a change reaches the file.
    {
        World w(FileOptions(dir.File()));
        auto* save = w.CreateGameObject("Save")->AddComponent<PlayerSave>();
        w.Frame(1.0 / 60);
        EXPECT_EQ(save->Progress(), Expected([](PlayerProgress&) {}));
        save->Progress().USER_NAME_KEY = "Вася";
        save->Save();
    }
    // A separate FilePrefs reads the file anew, so the name must have survived the trip through
    // the disk, non-ASCII letters included.
    FilePrefs reread(dir.File());
    PlayerProgress::ReadResult r;
    PlayerProgress back = PlayerProgress::FromJson(reread.GetString("save"), r);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(back.USER_NAME_KEY, "Вася");
    // The fresh record was stored without this tag. It is in the file now because Save writes the
    // whole progress from memory, where the load had set it.
    EXPECT_EQ(back.platform, "isMobile");
}

TEST_F(CourseTest, QueueServesOneCallbackPerFrameInQueueingOrder) {
    PlayerSave* save = AddSave();
    RunLog log;
    save->ExecuteMyDelegateInQueue(log.Entry(w, "A"));
    // B runs in frame 2 and queues E while C is already waiting. E therefore goes behind C: C
    // takes frame 3 and E frame 4.
    save->ExecuteMyDelegateInQueue([&] {
        log.Entry(w, "B")();
        save->ExecuteMyDelegateInQueue(log.Entry(w, "E"));  // queued during the pass
    });
    save->ExecuteMyDelegateInQueue(log.Entry(w, "C"));
    // One frame more than the four callbacks need, so that the pass can find the queue empty and
    // end. The frame count is then 5, which is why D below is logged as "D@5".
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"A@1", "B@2", "C@3", "E@4"}));
    EXPECT_FALSE(save->QueueRunning()) << "the pass ends once the queue is empty";

    // After the pass ended, a new callback runs within the call; the next waits a frame.
    save->ExecuteMyDelegateInQueue(log.Entry(w, "D"));
    ASSERT_EQ(log.entries.size(), 5u);
    EXPECT_EQ(log.entries.back(), "D@5");
    // D's run started a new pass that has used up its turn for frame 5, so F has to wait for frame
    // 6.
    save->ExecuteMyDelegateInQueue(log.Entry(w, "F"));
    EXPECT_EQ(log.entries.size(), 5u);
    Frame();
    EXPECT_EQ(log.entries.back(), "F@6");
}

TEST_F(CourseTest, QueueOutlivesFailingGoneAndPausedReaders) {
    ScopedLogCapture capture;
    PlayerSave* save = AddSave();
    RunLog log;
    auto* gone = w.CreateGameObject("Gone")->AddComponent<LanguageReader>();
    // The throwing reader takes the turn of frame 1. Its exception must be logged and swallowed,
    // or the callbacks behind it would not run.
    save->ExecuteMyDelegateInQueue([] { throw std::runtime_error("reader broke"); });
    save->ExecuteMyDelegateInQueue(gone, log.Entry(w, "gone"));
    save->ExecuteMyDelegateInQueue(log.Entry(w, "A"));
    save->ExecuteMyDelegateInQueue(log.Entry(w, "B"));
    // The owner dies after its callback was queued but before its turn. The entry is dropped
    // without using up a frame: frame 2 skips it and still runs A, hence "A@2".
    w.DestroyImmediate(&gone->gameObject());
    Frame();
    EXPECT_TRUE(capture->Contains(LogLevel::Error, "reader broke"));
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"A@2"})) << "a reader whose owner is gone is skipped";

    // Disabling the store stops its pass; enabling it again resumes where it was.
    save->SetEnabled(false);
    Frame();
    EXPECT_EQ(log.entries.size(), 1u);
    // Enabling serves the next callback within the call. Frame 3 passed while the store was
    // disabled, so B is logged with that number although no new frame has started.
    save->SetEnabled(true);
    EXPECT_EQ(log.entries.back(), "B@3");
}

// Runs stored texts through a load and checks three results: the progress in memory, the number of
// errors and what is left in storage. A missing or unknown member is no damage. A member of the
// wrong type falls back to its default, while its neighbours keep their stored values.
TEST(PlayerSaveRecord, MembersAreReadByNameAndAWrongTypeKeepsOnlyThatDefault) {
    struct Case {
        const char* what;
        // The same text is compared twice, with "save" after an undamaged load and with
        // "save_corrupt" after a damaged one, so it must be kept byte for byte.
        std::string stored;
        PlayerProgress expected;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"no coins member",
         R"({"askAuthorize":1,"askReject":1,"checkpoints":"[true,false]","freeskin":1,"language":"en",)"
         R"("USER_NAME_KEY":"Ann","USER_SKIN_KEY":"{\"sex\":1}","platform":"web"})",
         Expected([](PlayerProgress& p) {
             p.askAuthorize = p.askReject = p.freeskin = 1;
             p.checkpoints = "[true,false]";
             p.language = "en";
             p.USER_NAME_KEY = "Ann";
             p.USER_SKIN_KEY = R"({"sex":1})";
         }),
         false},
        {"other order, unknown members", R"({"zzz":[1,2],"coins":12,"language":"en","Coins":99})",
         Expected([](PlayerProgress& p) {
             // Names are matched by case: "coins" gives 12, and the later "Coins" with 99 is just
             // another unknown member.
             p.coins = 12;
             p.language = "en";
         }),
         false},
        {"coins as text", R"({"coins":"12","USER_NAME_KEY":"Ann"})",
         Expected([](PlayerProgress& p) { p.USER_NAME_KEY = "Ann"; }), true},
        {"coins beyond 32 bits", R"({"coins":3000000000,"language":"en"})",
         Expected([](PlayerProgress& p) { p.language = "en"; }), true},
        {"coins with a fraction", R"({"coins":12.5,"freeskin":1})",
         Expected([](PlayerProgress& p) { p.freeskin = 1; }), true},
        {"name as a number", R"({"USER_NAME_KEY":7,"coins":-3})", Expected([](PlayerProgress& p) { p.coins = -3; }),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, so that a "save_corrupt" left by one case cannot satisfy or
        // spoil the next.
        MemWorld m;
        ScopedLogCapture capture;
        m.prefs->SetString("save", c.stored);
        PlayerSave* save = m.AddSave();
        m.Frame();
        EXPECT_EQ(save->Progress(), c.expected);
        // One error per damaged record; in the cases without damage the log must hold no error at
        // all.
        EXPECT_EQ(capture->Count(LogLevel::Error), c.damaged ? 1u : 0u);
        if (c.damaged) {
            EXPECT_EQ(m.Stored("save_corrupt"), c.stored) << "the stored text is kept aside";
            PlayerProgress written = c.expected;
            // The damaged cases store no platform, so the repaired record is written with an empty
            // one. The "isMobile" tag is set in memory and must not slip into this rewrite.
            written.platform = "";
            EXPECT_EQ(m.Stored(), written.ToJson());
        } else {
            EXPECT_FALSE(m.prefs->HasKey("save_corrupt"));
            EXPECT_EQ(m.Stored(), c.stored) << "a clean load writes nothing";
        }
    }
}

TEST(PlayerSaveRecord, UnreadableTextIsKeptAsideAndReadersRunWithDefaults) {
    // Some of these do not parse, such as the object without its closing brace, the blanks and
    // "{}}" with a brace too many. Others are valid JSON but not an object: the array, null and
    // the quoted string. Both kinds must end in the same way, with defaults.
    const std::vector<std::string> texts = {"{\"coins\":120", "[1,2,3]", "null", "\"coins\"", "   ", "{}}"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        MemWorld m;
        ScopedLogCapture capture;
        m.prefs->SetString("save", text);
        PlayerSave* save = m.AddSave();
        bool readerRan = false;
        // Readers wait for this queue, so a load that fails must still serve it; otherwise the
        // code depending on the progress would not start.
        save->ExecuteMyDelegateInQueue([&] { readerRan = true; });
        m.Frame();
        EXPECT_TRUE(save->DataIsload());
        EXPECT_TRUE(readerRan);
        EXPECT_EQ(save->Progress(), Expected([](PlayerProgress&) {}));
        EXPECT_EQ(m.Stored("save_corrupt"), text);
        EXPECT_EQ(m.Stored(), kFreshRecord);
        EXPECT_GE(m.prefs->saveCount, 1);
        EXPECT_TRUE(capture->Contains(LogLevel::Error, "save_corrupt"));
    }

    // A value that is not text at all is kept aside as its JSON text.
    MemWorld m;
    ScopedLogCapture capture;
    // The number is stored as such, so reading "save" as text does not give back what was there.
    // The copy under "save_corrupt" has to be made from the value itself.
    m.prefs->SetInt("save", 5);
    m.AddSave();
    m.Frame();
    EXPECT_EQ(m.Stored("save_corrupt"), "5");
    EXPECT_EQ(m.Stored(), kFreshRecord);
}

TEST(PlayerSaveFile, UnreadableRecordIsKeptInTheFileAndReportedOnce) {
    TempDir dir;
    {
        FilePrefs seed(dir.File());
        // The text lacks its closing brace, so the record as a whole is unreadable, although coins
        // and name could be made out by eye.
        seed.SetString("save", R"({"coins":120,"USER_NAME_KEY":"Ann")");
        seed.SetInt("PlatformSkinID", 3);
        ASSERT_TRUE(seed.Save());
    }
    // One capture spans both starts, so the count of 1 below covers them together: the first start
    // reports the damage and the second adds nothing.
    ScopedLogCapture capture;
    for (int start = 0; start < 2; ++start) {
        World w(FileOptions(dir.File()));
        w.CreateGameObject("Save")->AddComponent<PlayerSave>();
        w.Frame(1.0 / 60);
    }
    json file = ReadJsonFile(dir.File());
    // Still the original text after two starts, so the second one did not replace the kept copy
    // with the fresh record.
    EXPECT_EQ(file["save_corrupt"], R"({"coins":120,"USER_NAME_KEY":"Ann")");
    EXPECT_EQ(file["save"], kFreshRecord);
    EXPECT_EQ(file["PlatformSkinID"], 3) << "other keys are untouched";
    EXPECT_EQ(capture->Count(LogLevel::Error), 1u) << "the second start reads the fresh record cleanly";
}

TEST(PlayerSaveRecord, PlatformIsMobileAfterEveryLoadButStoredOnlyBySave) {
    for (const char* platform : {"web", "", "isMobile"}) {
        SCOPED_TRACE(platform);
        MemWorld m;
        PlayerProgress stored;
        stored.coins = 7;
        stored.platform = platform;
        m.prefs->SetString("save", stored.ToJson());
        PlayerSave* save = m.AddSave();
        m.Frame();
        EXPECT_EQ(save->Progress().platform, "isMobile");
        EXPECT_EQ(m.Stored(), stored.ToJson());
        // Setting the tag in memory must not count as a change worth writing: before the explicit
        // Save the store has flushed nothing.
        EXPECT_EQ(m.prefs->saveCount, 0);
        save->Save();
        stored.platform = "isMobile";
        EXPECT_EQ(m.Stored(), stored.ToJson());
        EXPECT_EQ(m.prefs->saveCount, 1);
    }
}

TEST_F(CourseTest, SceneChangeDropsQueuedCallbacksAndTheNewStoreStartsEmpty) {
    RegisterCoreTypes();
    RegisterCourseTypes();
    const json scene = json::parse(R"({"objects": [{"name": "Save", "components": [{"type": "PlayerSave"}]}]})");
    w.LoadSceneNow(scene, "first", 2);
    // The Ref turns empty when its object goes away, which is how the test sees the old store's
    // end. The raw pointer beside it does not notice, so it must not be used after the second
    // scene has loaded.
    Ref<PlayerSave> firstRef = PlayerSave::Instance;
    PlayerSave* first = firstRef.get();
    ASSERT_NE(first, nullptr);
    RunLog log;
    first->ExecuteMyDelegateInQueue(log.Entry(w, "A"));
    first->ExecuteMyDelegateInQueue(log.Entry(w, "B"));
    first->ExecuteMyDelegateInQueue(log.Entry(w, "C"));
    Frame();
    first->Progress().coins = 40;
    first->Save();

    w.LoadSceneNow(scene, "second", 2);
    PlayerSave* second = PlayerSave::Instance.get();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(firstRef) << "the old scene's store is gone";
    EXPECT_EQ(second->QueuedCount(), 0u);
    second->ExecuteMyDelegateInQueue(log.Entry(w, "N"));
    for (int i = 0; i < 4; ++i) Frame();
    // A ran in frame 1. B and C were still queued when the scene changed and stay out of the log
    // even after four more frames, while N is served in the new store's first frame.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"A@1", "N@2"}));
    EXPECT_EQ(second->Progress().coins, 40) << "the new store reads what the old one saved";
}

TEST_F(CourseTest, DestroyClearsInstanceOnlyWhileItIsStillItself) {
    PlayerSave* older = AddSave("Older");
    PlayerSave* newer = AddSave("Newer");
    EXPECT_EQ(PlayerSave::Instance.get(), newer) << "the newest wins";
    // The older store no longer owns Instance. If its teardown cleared the pointer without
    // checking, the newer store would be alive but out of reach.
    w.Destroy(&older->gameObject());
    Frame();
    EXPECT_EQ(PlayerSave::Instance.get(), newer);
    w.Destroy(&newer->gameObject());
    Frame();
    EXPECT_FALSE(PlayerSave::Instance);
}

TEST_F(CourseTest, RecordLoadsOnFirstNeedWhateverTheStartOrder) {
    PlayerProgress stored;
    stored.language = "en";
    stored.coins = 5;
    prefs->SetString("save", stored.ToJson());
    // Created first, the reader reaches its first frame before the store does.
    auto* reader = w.CreateGameObject("Reader")->AddComponent<LanguageReader>();
    PlayerSave* save = AddSave();
    Frame();
    EXPECT_EQ(reader->language, "en");
    EXPECT_TRUE(save->DataIsload());

    // Loaded once: the store's own start-up does not read the record again over changes.
    PlayerSave* early = AddSave("Early");
    // Progress is called before this store's first frame, so the load happens here. Storage still
    // says 5 coins; a second read at start-up would turn the 9 back into 5.
    early->Progress().coins = 9;
    Frame();
    EXPECT_EQ(early->Progress().coins, 9);
}

TEST_F(CourseTest, SaveBeforeTheLoadKeepsTheStoredRecord) {
    PlayerProgress stored;
    stored.coins = 300;
    stored.USER_NAME_KEY = "Ann";
    prefs->SetString("save", stored.ToJson());
    PlayerSave* save = AddSave();
    // Save has to load the record first. If it wrote the untouched defaults, the 300 coins and the
    // name would be lost.
    save->Save();  // before the store's first frame
    PlayerProgress::ReadResult r;
    PlayerProgress written = PlayerProgress::FromJson(Stored(), r);
    EXPECT_EQ(written.coins, 300);
    EXPECT_EQ(written.USER_NAME_KEY, "Ann");
}

TEST_F(CourseTest, BrokenUtf8InANameStillStoresReadableJson) {
    PlayerSave* save = AddSave();
    Frame();
    // The bytes 0xff and 0xfe cannot occur in valid UTF-8. A strict JSON writer, as nlohmann's
    // dump is by default, throws on them, and the player's progress would then not be saved.
    save->Progress().USER_NAME_KEY = std::string("Ann\xff\xfe", 5);
    EXPECT_NO_THROW(save->Save());
    PlayerProgress::ReadResult r;
    PlayerProgress back = PlayerProgress::FromJson(Stored(), r);
    EXPECT_TRUE(r.ok());
    // Just the readable part is compared, which leaves open what the two bad bytes are turned
    // into.
    EXPECT_EQ(back.USER_NAME_KEY.substr(0, 3), "Ann");
}

TEST_F(CourseTest, DiagnosticsLogAroundTheTimeOutAndTestKeepsOnePerFrame) {
    ScopedLogCapture capture;
    RegisterCoreTypes();
    RegisterCourseTypes();
    w.LoadSceneNow(json::parse(R"({"objects": [{"name": "Save", "components": [{"type": "PlayerSave", "_timeOut": 0.5}]}]})"),
                   "diag", 2);
    PlayerSave* save = PlayerSave::Instance.get();
    ASSERT_NE(save, nullptr);
    RunLog log;
    for (const char* id : {"A", "B", "C"}) save->ExecuteMyDelegateInQueue(log.Entry(w, id));
    Frame();
    // Frame 1 has already served A. The restarted pass serves B in the same frame, so the log
    // shows "A@1" and "B@1", and C follows in frame 2.
    save->Test();  // restarts the pass: B at once, then C a frame later
    EXPECT_TRUE(capture->Contains(LogLevel::Info, "delegates load start"));
    EXPECT_FALSE(capture->Contains("delegates load end"));
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"A@1", "B@1", "C@2"}));
    for (int i = 0; i < 28; ++i) Frame();  // 0.5 s after frame 1 is frame 31
    EXPECT_FALSE(capture->Contains("delegates load end"));
    Frame();
    EXPECT_TRUE(capture->Contains(LogLevel::Info, "delegates load end"));
}

TEST_F(CourseTest, ClearPrefsDeletesEveryKeyAndFlushes) {
    // A key that does not belong to the progress record, to show that clearing empties the whole
    // store and not just "save".
    prefs->SetFloat(PlayerStoreConsts::audio, 0.5f);
    PlayerSave* save = AddSave();
    Frame();
    // The first start flushes the fresh record itself, so the count is taken after that frame and
    // compared by difference.
    int saves = prefs->saveCount;
    save->ClearPrefs();
    EXPECT_TRUE(prefs->values().empty());
    EXPECT_EQ(prefs->saveCount, saves + 1);
}
