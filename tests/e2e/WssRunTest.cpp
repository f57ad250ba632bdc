// Secure WebSockets as separate programs on loopback: a dedicated server with usewss in its
// server.cfg and a client that joins it with wss:// and the test CA.
#include <gtest/gtest.h>

#include <regex>

#include "ChildProcess.h"

using namespace brisko::e2e;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::filesystem::path kTls = BRISKO_TLS_DIR;


/// A server data folder whose server.cfg turns wss on with the given files (relative
/// ones are copied in from the test certificates).
void WriteWssConfig(const std::filesystem::path& dir, const json& members) {
    std::filesystem::create_directories(dir);
    for (const char* f : {"server-cert.pem", "server-key.pem", "other-key.pem"})
        std::filesystem::copy_file(kTls / f, dir / f, std::filesystem::copy_options::overwrite_existing);
    json cfg = {{"usewss", true}};
    cfg.update(members);
    WriteText(dir / "server.cfg", cfg.dump());
}

}  // namespace

TEST(WssRun, AClientJoinsASecureServerAndAPlainOneIsTurnedAway) {
    TempFolder tmp("wss");
    WriteWssConfig(tmp.path / "server", {{"wsscert", "server-cert.pem"}, {"wsskey", "server-key.pem"}});
    ChildProcess server(BriskoPath(),
                        {"--server", "--port", "0", "--bind", "127.0.0.1", "--seconds", "60", "--dump-state",
                         (tmp.path / "server.json").string()},
                        tmp.path / "server");
    const std::string port = ListeningPort(server, " \\(wss\\)");
    ASSERT_FALSE(port.empty()) << server.Log();

    for (const char* d : {"secure", "plain"}) std::filesystem::create_directories(tmp.path / d);
    ChildProcess secure(BriskoPath(),
                        {"--headless", "--connect", "wss://127.0.0.1:" + port, "--ca-file", (kTls / "server-cert.pem").string(),
                         "--seconds", "40", "--dump-state", (tmp.path / "secure.json").string()},
                        tmp.path / "secure");
    ChildProcess plain(BriskoPath(), {"--headless", "--connect", "127.0.0.1:" + port, "--seconds", "40"}, tmp.path / "plain");

    // Asked for its state only once it is up (SIGUSR1 would end it before that).
    ASSERT_TRUE(ChildProcess::PollUntil([&] { return secure.Log().find("Connecting to") != std::string::npos; }, 20s))
        << secure.Log();
    // The secure client is switched to the online course and counted.
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        auto s = StateNow(secure, tmp.path / "secure.json");
        return s && (*s)["net"]["connected"] == true && (*s)["scene"]["name"] == "BriskoLevelObstacleCourseNetwork";
    }, 30s)) << secure.Log() << server.Log();
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        auto c = StateNow(server, tmp.path / "server.json");
        return c && (*c)["net"]["playerCount"] == 1;
    }, 10s)) << server.Log();
    // The plain one never gets past the TLS handshake.
    EXPECT_TRUE(ChildProcess::PollUntil([&] { return plain.Log().find("Lost the server") != std::string::npos; }, 20s))
        << plain.Log();
    EXPECT_TRUE(ChildProcess::PollUntil([&] { return server.Log().find("TLS handshake failed") != std::string::npos; }, 5s))
        << server.Log();

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10s), std::optional<int>(0)) << server.Log();
    for (ChildProcess* p : {&secure, &plain}) {
        p->Signal(SIGTERM);
        EXPECT_EQ(p->Wait(10s), std::optional<int>(0));
    }
}

// A server told to use wss whose files are missing or do not fit stops at once, saying which.
TEST(WssRun, UnusableTlsFilesStopTheServerWithTheFileNamed) {
    struct Case {
        const char* name;
        json members;
        std::string says;
    };
    const Case cases[] = {
        {"no certificate named", {{"wsskey", "server-key.pem"}}, "\"wsscert\""},
        {"a missing key file", {{"wsscert", "server-cert.pem"}, {"wsskey", "absent-key.pem"}}, "absent-key.pem"},
        {"a key of another certificate", {{"wsscert", "server-cert.pem"}, {"wsskey", "other-key.pem"}}, "does not match"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempFolder tmp("wssbad");
        WriteWssConfig(tmp.path, k.members);
        RunResult r = RunProgram(BriskoPath(), {"--server", "--port", "0", "--bind", "127.0.0.1", "--seconds", "20"}, tmp.path, 30s);
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(k.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("PRIVATE KEY"), std::string::npos) << "no key contents in the log";
    }
}

TEST(WssRun, CaFileGoesOnlyWithAWssConnect) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--connect", "127.0.0.1:7777", "--ca-file", "ca.pem"}, "--ca-file is for --connect wss://HOST:PORT"},
        {{"--server", "--ca-file", "ca.pem"}, "--ca-file is for --connect wss://HOST:PORT"},
        {{"--connect", "wss://127.0.0.1"}, "--connect needs HOST:PORT"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.says);
        TempFolder tmp("wssargs");
        std::filesystem::create_directories(tmp.path);
        RunResult r = RunProgram(BriskoPath(), k.args, tmp.path, 30s);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(k.says), std::string::npos) << r.output;
    }
}
