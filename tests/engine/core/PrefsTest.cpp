#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/core/Engine.h"

using namespace brisko;

namespace {
// The process id keeps runs at the same time apart, and clearing the folder first removes what an
// aborted run with the same id may have left.
std::filesystem::path TempDir(const std::string& name) {
    auto d = std::filesystem::temp_directory_path() / ("brisko-prefs-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(Prefs, FileFormatTypesAndDefaults) {
    auto dir = TempDir("format");
    auto file = dir / "prefs.json";
    {
        // The inner scope ends this store before the file is opened again, so the second one is
        // not counted as sharing it.
        FilePrefs p(file);
        EXPECT_EQ(p.GetInt("missing", 4), 4);
        EXPECT_EQ(p.GetString("missing", "d"), "d");
        p.SetInt("lives", 3);
        p.SetFloat("audio", 0.1f);
        p.SetString("save", "{\"coins\":1}");
        p.SetString("name", "Ёжик");
        EXPECT_TRUE(p.Save());
    }
    auto doc = nlohmann::json::parse(ReadAll(file));
    EXPECT_TRUE(doc["lives"].is_number_integer());
    // Widening 0.1f to double gives about 0.1000000015, which would not equal 0.1; the comparison
    // holds only because the short text is what was written.
    EXPECT_EQ(doc["audio"].get<double>(), 0.1) << "floats are stored by their shortest text";
    EXPECT_EQ(doc["save"], "{\"coins\":1}");
    FilePrefs again(file);
    EXPECT_EQ(again.GetInt("lives"), 3);
    EXPECT_FLOAT_EQ(again.GetFloat("audio"), 0.1f);
    EXPECT_EQ(again.GetString("name"), "Ёжик");
    EXPECT_EQ(again.GetString("lives", "x"), "x") << "a number read as a string gives the default";
    EXPECT_TRUE(again.HasKey("save"));
    again.DeleteAll();
    EXPECT_FALSE(again.HasKey("save"));
    // A completed save leaves no temporary file next to the real one.
    EXPECT_FALSE(std::filesystem::exists(dir / "prefs.json.tmp"));
    std::filesystem::remove_all(dir);
}

// Sorted because a directory is listed in no fixed order; the caller relies on the names sorting
// by incident.
std::vector<std::filesystem::path> AsideFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with("prefs.json.corrupt-")) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Each damaged file is kept under its own name; a second incident never replaces the first.
// A member nested 100,000 deep once overflowed the stack while it was written back as text,
// so the game crashed on every start; it is damage like any other.
TEST(Prefs, DamagedFilesAreEachKeptAside) {
    auto dir = TempDir("corrupt");
    const std::string deep = "{\"save\": \"\", \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"{\"save\": \"half", "does not parse (it is damaged); it is kept as"},
        {"[1, 2]", "does not parse (it is damaged); it is kept as"},
        {deep, "nests values more than 256 levels deep (it is damaged); it is kept as"},
    };
    for (const auto& [text, message] : cases) {
        std::ofstream(dir / "prefs.json") << text;
        ScopedLogCapture cap;
        FilePrefs p(dir / "prefs.json");
        EXPECT_FALSE(p.HasKey("save"));
        EXPECT_EQ(cap->Count(LogLevel::Error), 1u);
        EXPECT_TRUE(cap->Contains(LogLevel::Error, message)) << message;
        p.SetInt("coins", 1);
        EXPECT_TRUE(p.Save()) << "a fresh file can be written after the damaged one moved aside";
    }
    auto aside = AsideFiles(dir);
    ASSERT_EQ(aside.size(), cases.size());
    std::vector<std::string> kept;
    for (auto& a : aside) kept.push_back(ReadAll(a));
    for (const auto& [text, message] : cases)
        EXPECT_NE(std::find(kept.begin(), kept.end(), text), kept.end()) << text.substr(0, 20);
    std::filesystem::remove_all(dir);
}

// A file that cannot be read is not damaged: it stays where it is and nothing overwrites it.
TEST(Prefs, ReadErrorLeavesTheFileAndDoesNotSave) {
    auto dir = TempDir("readerror");
    // A folder in the file's place makes reading fail for every user, even one whom file
    // permissions would not stop.
    std::filesystem::create_directories(dir / "prefs.json" / "inside");
    ScopedLogCapture cap;
    FilePrefs p(dir / "prefs.json");
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "the game runs without saving"));
    // The store still takes values in memory; only Save refuses.
    p.SetInt("coins", 5);
    EXPECT_FALSE(p.Save());
    EXPECT_FALSE(p.saveProblem().empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "prefs.json" / "inside"));
    EXPECT_TRUE(AsideFiles(dir).empty());
    std::filesystem::remove_all(dir);
}

// Values the store has no type for are kept as text beside their key, never dropped or bent.
TEST(Prefs, UnsupportedValuesAreKeptAside) {
    auto dir = TempDir("types");
    // The big number is 2^32, past a 32-bit int, and 1e39 is past the largest float, about 3.4e38.
    // The value of neg is the lowest int and must still be accepted.
    std::ofstream(dir / "prefs.json") << R"({"save": {"coins": 90}, "big": 4294967296, "huge": 1e39, "flag": true,
                                             "ok": 3, "neg": -2147483648})";
    ScopedLogCapture cap;
    FilePrefs p(dir / "prefs.json");
    EXPECT_FALSE(p.HasKey("save"));
    EXPECT_EQ(p.GetString("save_corrupt"), R"({"coins":90})");
    EXPECT_EQ(p.GetString("big_corrupt"), "4294967296");
    EXPECT_FALSE(p.HasKey("big"));
    EXPECT_FALSE(p.HasKey("huge"));
    EXPECT_TRUE(p.HasKey("huge_corrupt"));
    EXPECT_EQ(p.GetString("flag_corrupt"), "true");
    EXPECT_EQ(p.GetInt("ok"), 3);
    EXPECT_EQ(p.GetInt("neg"), INT32_MIN);
    // One warning each for save, big, huge and flag; the two good values cause none.
    EXPECT_EQ(cap->Count(LogLevel::Warning), 4u);
    std::filesystem::remove_all(dir);
}

// A second store on the same file warns; each save uses a temporary file of its own.
TEST(Prefs, SecondGameOnTheFolderIsWarned) {
    auto dir = TempDir("two");
    ScopedLogCapture cap;
    FilePrefs first(dir / "prefs.json");
    EXPECT_FALSE(first.sharedWithAnother());
    // The first store is still open here, which is what makes the second one count as sharing.
    FilePrefs second(dir / "prefs.json");
    EXPECT_TRUE(second.sharedWithAnother());
    EXPECT_TRUE(cap->Contains(LogLevel::Warning, "Another game is using the data folder"));
    first.SetInt("a", 1);
    second.SetInt("b", 2);
    EXPECT_TRUE(first.Save());
    EXPECT_TRUE(second.Save());
    for (auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    std::filesystem::remove_all(dir);
}

// A write that runs out of room fails, says why, and keeps the last good file.
TEST(Prefs, FailedWriteKeepsTheOldFileAndSaysWhy) {
    auto dir = TempDir("full");
    {
        FilePrefs p(dir / "prefs.json");
        p.SetInt("coins", 7);
        ASSERT_TRUE(p.Save());
    }
    // The size limit holds for a whole process, so it is set in a child and the parent only judges
    // the exit status.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A file-size limit makes the write fail the way a full disk does.
        ::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes is far below the 4096 of the payload. With the signal ignored, the write
        // returns an error instead of ending the process.
        rlimit lim{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        FilePrefs p(dir / "prefs.json");
        p.SetString("payload", std::string(4096, 'x'));
        bool saved = p.Save();
        ::_exit(!saved && !p.saveProblem().empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Zero means that Save failed and also gave a reason.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    FilePrefs again(dir / "prefs.json");
    EXPECT_EQ(again.GetInt("coins"), 7);
    EXPECT_FALSE(again.HasKey("payload"));
    std::filesystem::remove_all(dir);
}

TEST(Prefs, DataFolderFollowsTheEnvironment) {
    auto dir = TempDir("env");
    ::setenv("BRISKO_DATA_DIR", dir.c_str(), 1);
    // This variable names the folder itself, while the one below names a base to which "brisko" is
    // added.
    EXPECT_EQ(PersistentDataPath(), dir);
    ::unsetenv("BRISKO_DATA_DIR");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    EXPECT_EQ(PersistentDataPath(), dir / "brisko");
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(dir);
}

// A child saves in a loop; killing it at any moment leaves a file that parses and holds
// one complete save (its counter matches its payload).
TEST(Prefs, FileSurvivesAKillDuringSave) {
    auto dir = TempDir("kill");
    auto file = dir / "prefs.json";
    // The seed fixes how many saves each round waits for, not the exact moment of the kill, which
    // still varies.
    std::mt19937 rng(12345);
    for (int round = 0; round < 25; ++round) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::execl(PREFS_SAVE_LOOP, PREFS_SAVE_LOOP, file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // Let it complete a random number of saves, then kill it mid-flight.
        int wanted = static_cast<int>(rng() % 40) + 1, seen = 0;
        char buf[256];
        // Each line stands for one finished save. One read may bring several, so seen can pass
        // wanted, and the loop also ends if the child closes the pipe.
        while (seen < wanted) {
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            seen += static_cast<int>(std::count(buf, buf + n, '\n'));
        }
        ::kill(pid, SIGKILL);
        // Waiting for the child makes sure that nobody is still writing when the file is read.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out[0]);
        ASSERT_GE(seen, 1) << "the child did not run";

        std::string text = ReadAll(file);
        // With exceptions off, a broken file gives a discarded value, so the test can report the
        // round and the text.
        auto doc = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << "round " << round << ": " << text.substr(0, 80);
        int counter = doc.at("counter").get<int>();
        // The same formula as in the saving loop: counter 27 goes with 1027 times the letter b. A
        // file mixed from two saves would not match.
        EXPECT_EQ(doc.at("payload").get<std::string>(), std::string(1000 + counter % 5000, 'a' + counter % 26));
        // The counter carries on from round to round and rises by one per line, so the file cannot
        // lag behind the lines already seen.
        EXPECT_GE(counter, seen - 1);
    }
    std::filesystem::remove_all(dir);
}
