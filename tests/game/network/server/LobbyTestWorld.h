// A headless world for the lobby components: a real brisko-lobby on loopback, a captured
// log, frames stepped with exact times until something holds (bounded in frames and in
// real seconds).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/http/HttpSystem.h"
#include "game/network/server/LobbyServiceClient.h"
#include "support/LobbyProcess.h"

namespace brisko::test {

struct TestFolder {
    std::filesystem::path path;
    explicit TestFolder(const std::string& tag) {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() /
               ("brisko-" + tag + "-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

class LobbyWorldTest : public ::testing::Test {
protected:
    TestFolder folder{"lobby-world"};
    std::shared_ptr<CapturingLogger> log = std::make_shared<CapturingLogger>();
    std::shared_ptr<ILogger> previousLog;
    std::unique_ptr<LobbyProcess> lobby;
    std::optional<World> world;

    void SetUp() override {
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("BRISKO_DATA_DIR", (folder.path / "game").c_str(), 1);
        previousLog = Log::SetLogger(log);
        lobby = std::make_unique<LobbyProcess>(folder.path / "lobby", std::vector<std::string>{"--rate", "0"});
        ASSERT_TRUE(lobby->ok()) << lobby->process().Output();
        LobbyServiceClient::Get().Configure({lobby->url(), "", 5.0});
        LobbyServiceClient::Get().SignOut();
        world.emplace();
        HttpSystem::Of(*world).SetIoWait(0.002);
    }
    void TearDown() override {
        world.reset();
        LobbyServiceClient::Get().Configure({});
        Log::SetLogger(previousLog);
    }

    /// Steps frames of dt until done() or the limits; returns whether done() held.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 3000, double dt = 1.0 / 60.0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; i < maxFrames && !done() && std::chrono::steady_clock::now() < until; ++i) world->Frame(dt);
        return done();
    }
    /// Steps `seconds` of game time in frames of dt.
    void RunFor(double seconds, double dt = 1.0 / 60.0) {
        for (int i = 0, n = static_cast<int>(seconds / dt + 0.5); i < n; ++i) world->Frame(dt);
    }
};

}  // namespace brisko::test
