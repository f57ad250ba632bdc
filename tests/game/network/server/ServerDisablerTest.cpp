// The server's own record, read from its data folder.
#include <fstream>

#include "game/network/server/ServerDisabler.h"
#include "engine/http/TestHttpServer.h"
#include "server/LobbyTestWorld.h"

namespace brisko::test {
namespace {

// Takes one ServerDisabler through a missing, a valid and a malformed config.cfg, so each
// LoadDefaults call has to read the disk afresh.
TEST_F(LobbyWorldTest, ServerRecordFromConfigFile) {
    auto* disabler = world->CreateGameObject("server")->AddComponent<ServerDisabler>();
    EXPECT_EQ(disabler->LoadDefaults(), GameServerData{});  // no file

    const auto file = folder.path / "game" / "config.cfg";
    // SetUp only names this folder through BRISKO_DATA_DIR; an ofstream does not create
    // directories.
    std::filesystem::create_directories(file.parent_path());
    { std::ofstream(file) << R"({"name":"EU-1","addr":"eu1.example","port":"7800","players":"","id":""})"; }
    auto record = disabler->LoadDefaults();
    EXPECT_EQ(record.Name, "EU-1");
    EXPECT_EQ(record.Address, "eu1.example");
    EXPECT_EQ(record.GetPort(), 7800);

    { std::ofstream(file) << R"({"name":5})"; }
    // A number where the name should be a string rejects the whole record, leaving nothing of
    // EU-1.
    EXPECT_EQ(disabler->LoadDefaults(), GameServerData{});
    EXPECT_TRUE(log->Contains(LogLevel::Error, "is not a server record"));
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace brisko::test
