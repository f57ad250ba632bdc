#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/core/Engine.h"

using namespace brisko;

namespace {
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
    EXPECT_FALSE(std::filesystem::exists(dir / "prefs.json.tmp"));
    std::filesystem::remove_all(dir);
}

TEST(Prefs, UnreadableFileIsKeptAside) {
    auto dir = TempDir("corrupt");
    std::ofstream(dir / "prefs.json") << "{\"save\": \"half";
    ScopedLogCapture cap;
    FilePrefs p(dir / "prefs.json");
    EXPECT_FALSE(p.HasKey("save"));
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "does not parse"));
    EXPECT_EQ(ReadAll(dir / "prefs.json.corrupt"), "{\"save\": \"half");
    std::filesystem::remove_all(dir);
}

TEST(Prefs, DataFolderFollowsTheEnvironment) {
    auto dir = TempDir("env");
    ::setenv("BRISKO_DATA_DIR", dir.c_str(), 1);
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
        while (seen < wanted) {
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            seen += static_cast<int>(std::count(buf, buf + n, '\n'));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out[0]);
        ASSERT_GE(seen, 1) << "the child did not run";

        std::string text = ReadAll(file);
        auto doc = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << "round " << round << ": " << text.substr(0, 80);
        int counter = doc.at("counter").get<int>();
        EXPECT_EQ(doc.at("payload").get<std::string>(), std::string(1000 + counter % 5000, 'a' + counter % 26));
        EXPECT_GE(counter, seen - 1);
    }
    std::filesystem::remove_all(dir);
}
