// A headless world with an in-memory or file preferences store, for the course tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/MemoryWorld.h"
#include "engine/core/Engine.h"
#include "game/course/PlayerSave.h"

namespace brisko::test {

/// What a first start stores under "save".
inline const std::string kFreshRecord =
    R"({"askAuthorize":0,"askReject":0,"checkpoints":"","coins":0,"freeskin":0,"language":"ru",)"
    R"("USER_NAME_KEY":"","USER_SKIN_KEY":"","platform":""})";

/// A world with an in-memory store the test can read and seed.
struct MemWorld {
    MemWorld() : w(MemoryOptions(prefs)) {}
    std::string Stored(const std::string& key = "save") const { return prefs->GetString(key); }
    PlayerSave* AddSave(const std::string& name = "Save") {
        return w.CreateGameObject(name)->AddComponent<PlayerSave>();
    }
    void Frame() { w.Frame(1.0 / 60); }

    MemoryPrefs* prefs = nullptr;  // owned by w
    World w;
};

/// The same as a fixture.
class CourseTest : public ::testing::Test {
protected:
    CourseTest() : w(MemoryOptions(prefs)) {}

    PlayerSave* AddSave(const std::string& name = "Save") {
        return w.CreateGameObject(name)->AddComponent<PlayerSave>();
    }
    std::string Stored(const std::string& key = "save") const { return prefs->GetString(key); }
    void Frame() { w.Frame(1.0 / 60); }

    MemoryPrefs* prefs = nullptr;  // owned by w
    World w;
};

/// A fresh folder under the system's temporary folder, removed at the end.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() /
               ("brisko-course-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path File() const { return path / "prefs.json"; }
};

inline nlohmann::json ReadJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str(), nullptr, false);
}

inline WorldOptions FileOptions(const std::filesystem::path& file) {
    WorldOptions o;
    o.prefs = std::make_unique<FilePrefs>(file);
    return o;
}

}  // namespace brisko::test
