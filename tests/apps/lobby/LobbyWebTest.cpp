// brisko-lobby --web DIR on loopback: the page's files beside the API, their types,
// pre-compressed copies, ETags and caching, paths that try to leave DIR, and large files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cctype>
#include <fstream>
#include <map>

#include "support/LobbyProcess.h"
#include "support/RawHttp.h"

namespace brisko::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Creates missing parent folders, then replaces whatever the file held. The stream is a temporary,
// so it is flushed and closed before the function returns. Binary mode keeps the NUL bytes of the
// wasm sample as they are.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

/// Sets a file's modification time `secondsAgo` in the past.
void Age(const fs::path& file, int secondsAgo) {
    timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    // A negative argument moves the time forward: Age(file, -5) leaves a time five seconds ahead
    // of now.
    times[0].tv_sec -= secondsAgo;
    // utimes takes the access time first and the modification time second; both get the same value
    // here.
    times[1] = times[0];
    ::utimes(file.c_str(), times);
}

const std::string kWasm = "brisko.0123456789abcdef.wasm";  // a name holding its content's hash

// Gives each test its own folder tree and, once it calls Start, its own lobby process. SetUp only
// writes files, so a test can choose the flags first, or run a process that is meant to fail.
class LobbyWeb : public ::testing::Test {
protected:
    // The served folder lies inside base, so whatever sits directly in base, such as secret.txt,
    // is outside what the lobby may serve.
    fs::path base, web;
    std::unique_ptr<LobbyProcess> lobby;
    std::string big;

    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep parallel runs apart. The folder is cleared first
        // because an earlier run with the same id may have left files behind.
        base = fs::temp_directory_path() / ("brisko-lobby-web-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(base);
        web = base / "web";
        Write(web / "index.html", "<!doctype html><title>Brisko</title>");
        // The length must be given: the literal starts with a NUL, and a string built from the
        // bare pointer would be empty.
        Write(web / kWasm, std::string("\0asm\1\0\0\0", 8));
        // The copies are plain text, not real compressed data. Each differs from its original, so
        // the body alone tells which file was sent.
        Write(web / (kWasm + ".gz"), "gzip copy of the wasm");
        Write(web / (kWasm + ".br"), "brotli copy of the wasm");
        Write(web / "brisko.js", "console.log('brisko')");
        Write(web / "brisko.js.gz", "gzip copy of the js");
        // Each of these files holds its own name as content, except empty.txt, which covers a body
        // of zero bytes.
        for (auto name : {"style.css", "lang.json", "icon.png", "brisko.data", "notes.txt", "logo.svg", "favicon.ico",
                          "blob.xyz", "empty.txt"})
            Write(web / name, name == std::string("empty.txt") ? "" : name);
        Write(web / "old.txt", "new text");
        Write(web / "old.txt.gz", "stale copy");
        // Puts the copy 100 seconds behind old.txt, far more than a coarse file clock could blur.
        Age(web / "old.txt.gz", 100);
        Write(web / "servers", "a file in the way of the API");
        Write(web / "sub" / "index.html", "sub page");
        Write(web / ".hidden", "hidden");
        Write(base / "secret.txt", "SECRET");
        // Link targets resolve from the folder holding the link: out.txt leads up to
        // base/secret.txt, and outdir to base itself. alias.txt stays inside, so it must be served
        // while the other two must not.
        fs::create_symlink("../secret.txt", web / "out.txt");
        fs::create_symlink(base, web / "outdir");
        fs::create_symlink("notes.txt", web / "alias.txt");
        ::mkfifo((web / "pipe").c_str(), 0600);
        big.resize(6 << 20);
        // Multiplying and shifting scatters the byte values, so a lost, repeated or misplaced
        // chunk shows in a comparison. For i = 1, 2654435761 >> 13 is 324027, whose low byte is
        // 187.
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
        Write(web / "big.data", big);
    }
    // The output has to be read before reset destroys the process object, and the process goes
    // before its folder. lobby is null in a test that never called Start. The error code keeps a
    // failed removal from throwing.
    void TearDown() override {
        if (HasFailure() && lobby) std::cerr << "brisko-lobby's output:\n" << lobby->process().Output();
        lobby.reset();
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    // Extra flags follow the fixed ones. The lobby's own data goes to base/data, beside the served
    // folder and not in it.
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--rate", "0", "--web", web.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        lobby = std::make_unique<LobbyProcess>(base / "data", args);
        ASSERT_TRUE(lobby->ok()) << lobby->process().Output();
    }
    // headers is raw header text, so each line passed in must carry its own \r\n.
    RawAnswer Get(const std::string& target, const std::string& headers = "") {
        return Raw(lobby->port, "GET", target, headers);
    }
};

TEST_F(LobbyWeb, ServesFilesWithTheirTypesAndCaching) {
    Start();
    // The expected path is canonical because the temporary folder may itself be reached through a
    // link.
    EXPECT_NE(lobby->process().Output().find("serving the web page from " + fs::canonical(web).string() + " at http://"),
              std::string::npos)
        << lobby->process().Output();
    const std::string immutable = "public, max-age=31536000, immutable";
    // An empty type marks a path that must answer 404; its body and cache fields are then not
    // looked at.
    struct Case {
        std::string path, type, body, cache;
    } cases[] = {
        {"/", "text/html; charset=utf-8", "<!doctype html><title>Brisko</title>", "no-cache"},
        {"/index.html", "text/html; charset=utf-8", "<!doctype html><title>Brisko</title>", "no-cache"},
        {"/sub/", "text/html; charset=utf-8", "sub page", "no-cache"},
        {"/" + kWasm, "application/wasm", std::string("\0asm\1\0\0\0", 8), immutable},
        {"/brisko.js", "text/javascript; charset=utf-8", "console.log('brisko')", "no-cache"},
        {"/style.css", "text/css; charset=utf-8", "style.css", "no-cache"},
        {"/lang.json", "application/json", "lang.json", "no-cache"},
        {"/icon.png", "image/png", "icon.png", "no-cache"},
        {"/brisko.data", "application/octet-stream", "brisko.data", "no-cache"},
        {"/notes.txt", "text/plain; charset=utf-8", "notes.txt", "no-cache"},
        {"/alias.txt", "text/plain; charset=utf-8", "notes.txt", "no-cache"},  // a link inside the folder
        {"/logo.svg", "image/svg+xml", "logo.svg", "no-cache"},
        {"/favicon.ico", "image/x-icon", "favicon.ico", "no-cache"},
        {"/blob.xyz", "application/octet-stream", "blob.xyz", "no-cache"},
        {"/empty.txt", "text/plain; charset=utf-8", "", "no-cache"},
        {"/not.0123456789abcdef.txt", "", "", ""},  // missing: 404
        {"/brisko.0123456789.wasm", "", "", ""},    // a short hex part is no hash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto a = Get(c.path);
        EXPECT_EQ(a.header("x-content-type-options"), "nosniff");
        if (c.type.empty()) {
            EXPECT_EQ(a.status, 404);
            continue;
        }
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.header("content-type"), c.type);
        EXPECT_EQ(a.body, c.body);
        EXPECT_EQ(a.header("cache-control"), c.cache);
    }
    EXPECT_EQ(Get("/brisko.0123456789abcdeX.wasm").status, 404);
    // A folder without its slash is sent to it, query and all, so the page's relative links work.
    auto folder = Get("/sub?scene=2");
    EXPECT_EQ(folder.status, 301);
    EXPECT_EQ(folder.header("location"), "/sub/?scene=2");
    // Written while the lobby runs, so this also shows that new files are found without a restart.
    // The redirect must keep the space escaped as %20.
    Write(web / "a dir" / "index.html", "spaced");
    EXPECT_EQ(Get("/a%20dir").header("location"), "/a%20dir/");
    EXPECT_EQ(Get("/a%20dir/").body, "spaced");
    // Only hashed names are cached for good.
    Write(web / "short.0123456789abcde.js", "x");
    // Fifteen hex digits, one fewer than in kWasm, are not taken for a hash.
    EXPECT_EQ(Get("/short.0123456789abcde.js").header("cache-control"), "no-cache");
}

TEST_F(LobbyWeb, SendsAPreCompressedCopyOnlyToBrowsersThatTakeIt) {
    Start();
    // An empty encoding means the original is expected. With equal weights brotli wins, but
    // "br;q=0.5, gzip" picks gzip, whose weight defaults to 1. A weight of 0 refuses a coding.
    // brisko.js has no .br copy, so "br, GZIP" falls to gzip, matched without regard to case.
    struct Case {
        std::string path, accept, body, encoding;
    } cases[] = {
        {"/" + kWasm, "", std::string("\0asm\1\0\0\0", 8), ""},
        {"/" + kWasm, "gzip", "gzip copy of the wasm", "gzip"},
        {"/" + kWasm, "gzip, deflate, br", "brotli copy of the wasm", "br"},
        {"/" + kWasm, "br;q=0.5, gzip", "gzip copy of the wasm", "gzip"},
        {"/" + kWasm, "gzip;q=0, br;q=0", std::string("\0asm\1\0\0\0", 8), ""},
        {"/" + kWasm, "identity", std::string("\0asm\1\0\0\0", 8), ""},
        {"/" + kWasm, "*", "brotli copy of the wasm", "br"},
        {"/brisko.js", "br, GZIP", "gzip copy of the js", "gzip"},
        {"/brisko.js", "deflate", "console.log('brisko')", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " Accept-Encoding: " + c.accept);
        auto a = Get(c.path, c.accept.empty() ? "" : "Accept-Encoding: " + c.accept + "\r\n");
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, c.body);
        EXPECT_EQ(a.header("content-encoding"), c.encoding);
        // Expected on the uncompressed answers too: a shared cache must learn that the same
        // address can yield another body for another Accept-Encoding.
        EXPECT_EQ(a.header("vary"), "Accept-Encoding");
        EXPECT_EQ(a.header("content-type"), c.path == "/brisko.js" ? "text/javascript; charset=utf-8" : "application/wasm");
    }
    // A copy older than its file is stale and never sent; a file without a copy varies on nothing.
    auto old = Get("/old.txt", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(old.body, "new text");
    EXPECT_EQ(old.header("content-encoding"), "");
    EXPECT_EQ(old.header("vary"), "");
    // The copy itself is no hidden file: asked for by name, it is sent as it is.
    EXPECT_EQ(Get("/brisko.js.gz").body, "gzip copy of the js");
}

TEST_F(LobbyWeb, ETagsFollowTheContentAndAnswerNotModified) {
    Start();
    auto first = Get("/index.html");
    const std::string etag = first.header("etag");
    // The two quotes count: 32 + 2 = 34 characters.
    ASSERT_EQ(etag.size(), 34u) << etag;  // "32 hex digits", strong
    EXPECT_EQ(Get("/index.html").header("etag"), etag);
    EXPECT_NE(Get("/notes.txt").header("etag"), etag);

    // The tag may stand alone, in a list, or behind the weak prefix W/, and * matches whatever
    // exists. Only the list without the current tag gets the full page.
    struct Case {
        std::string ifNoneMatch;
        int status;
    } cases[] = {{etag, 304}, {"\"other\", " + etag, 304}, {"W/" + etag, 304}, {"*", 304}, {"\"other\"", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ifNoneMatch);
        auto a = Get("/index.html", "If-None-Match: " + c.ifNoneMatch + "\r\n");
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.header("etag"), etag);
        EXPECT_EQ(a.header("cache-control"), "no-cache");
        if (c.status == 304) {
            EXPECT_EQ(a.body, "");
        }
    }
    // Each encoding is its own representation with its own tag.
    auto plain = Get("/" + kWasm), gz = Get("/" + kWasm, "Accept-Encoding: gzip\r\n");
    EXPECT_NE(plain.header("etag"), gz.header("etag"));
    // The browser holds the plain file but now accepts gzip, so its tag must not match and the
    // gzip copy is sent in full.
    EXPECT_EQ(Get("/" + kWasm, "Accept-Encoding: gzip\r\nIf-None-Match: " + plain.header("etag") + "\r\n").status, 200);
    EXPECT_EQ(Get("/" + kWasm, "Accept-Encoding: gzip\r\nIf-None-Match: " + gz.header("etag") + "\r\n").status, 304);

    // A new build of the same size gets a new tag: the old one no longer matches.
    Write(web / "index.html", "<!doctype html><title>Brisk0</title>");
    // The new text has the same length, with a zero in place of the o. Moving the time five
    // seconds ahead makes it differ from the first version's even if both writes fall within one
    // clock tick.
    Age(web / "index.html", -5);
    auto changed = Get("/index.html", "If-None-Match: " + etag + "\r\n");
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, "<!doctype html><title>Brisk0</title>");
    EXPECT_NE(changed.header("etag"), etag);

    // HEAD: the same headers and length, no body.
    auto head = Raw(lobby->port, "HEAD", "/big.data");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-length"), std::to_string(big.size()));
    EXPECT_EQ(head.header("content-type"), "application/octet-stream");
    EXPECT_EQ(head.header("etag").size(), 34u);
    EXPECT_EQ(head.body, "");
}

TEST_F(LobbyWeb, PathsNeverLeaveTheFolder) {
    Start();
    // Covers plain, escaped and mixed dot segments, links leading out, NUL bytes, a hidden name, a
    // backslash and a FIFO. Some name files that do exist: /sub/./index.html and
    // /outdir/web/index.html are still refused.
    for (std::string target : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E/secret.txt", "/sub/..%2f..%2fsecret.txt",
                               "/a/..%2fb", "/%2e%2e%2fsecret.txt", "/sub/%2e%2e/%2e%2e/secret.txt", "/out.txt",
                               "/outdir/secret.txt", "/outdir/web/index.html", "/index.html%00.txt", "/%00", "/.hidden",
                               "/sub/./index.html", "/..%5csecret.txt", "/pipe", "//secret.txt", "/nothing-here"}) {
        SCOPED_TRACE(target);
        auto a = Get(target);
        EXPECT_EQ(a.status, 404);
        EXPECT_EQ(a.body.find("SECRET"), std::string::npos);
        // The page's title would appear here if /outdir/web/index.html were followed through the
        // link back into the folder.
        EXPECT_EQ(a.body.find("Brisko"), std::string::npos);
    }
    EXPECT_EQ(Get("/health").status, 200);  // the FIFO held no thread
}

TEST_F(LobbyWeb, TheApiKeepsItsRoutes) {
    Start();
    auto servers = Get("/servers");
    EXPECT_EQ(servers.status, 200);
    EXPECT_EQ(servers.body, "[]");  // not the file named "servers" in the folder
    EXPECT_EQ(servers.header("content-type"), "application/json");
    EXPECT_EQ(Raw(lobby->port, "HEAD", "/servers").status, 200);
    auto [id, token] = lobby->SignIn();
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(lobby->Call("POST", "/lobbies", R"({"name":"a","maxPlayers":5})", token).status, 201);
    // No token is passed, hence 401. "abc" consists of hex digits, unlike "nothex" below, which
    // gets 404.
    EXPECT_EQ(lobby->Call("GET", "/lobbies/abc").status, 401);
    EXPECT_EQ(lobby->Call("GET", "/health").status, 200);
    EXPECT_EQ(lobby->Call("GET", "/lobbies/nothex").status, 404);  // an API path, never a file
    // The path names a real file, so the refusal is about the method, and Allow must list the two
    // that work.
    for (std::string method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
        SCOPED_TRACE(method);
        auto a = Raw(lobby->port, method, "/index.html", "Content-Length: 0\r\n");
        EXPECT_EQ(a.status, 405);
        EXPECT_EQ(a.header("allow"), "GET, HEAD");
    }
}

TEST_F(LobbyWeb, LargeFilesStreamWithinACapAndSlowReadersLeaveTheApiAnswering) {
    Start({"--web-streams", "2"});
    // Two readers that take nothing hold both large-file slots; a third waits its turn and
    // the API still answers.
    std::vector<int> stalled;
    for (int i = 0; i < 2; ++i) {
        int fd = Connect(lobby->port, 4096);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, "GET /big.data HTTP/1.1\r\nHost: x\r\n\r\n"));
        // Its body has begun: the slot is taken.
        char head[16] = {};
        // MSG_PEEK leaves the bytes queued, so the check itself reads nothing from the stalled
        // connection. MSG_DONTWAIT returns at once when too little has come, and PollUntil tries
        // again.
        ASSERT_TRUE(PollUntil([&] { return ::recv(fd, head, 15, MSG_PEEK | MSG_DONTWAIT) == 15; }, 5s));
        ASSERT_EQ(std::string(head, 12), "HTTP/1.1 200");
        stalled.push_back(fd);
    }
    // With both slots held, the third request is answered with 503 and told to retry after one
    // second.
    auto busy = Get("/big.data");
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.header("retry-after"), "1");
    EXPECT_EQ(Get("/health").status, 200);
    EXPECT_EQ(Get("/index.html").status, 200);  // small files are not capped
    for (int fd : stalled) ::close(fd);
    // The slots free once the readers are gone; the file arrives whole.
    RawAnswer whole;
    // The lobby needs a moment to notice the closed sockets, so 503 is tolerated for up to ten
    // seconds. Each try overwrites whole, leaving the last answer for the checks below.
    EXPECT_TRUE(PollUntil([&] { return (whole = Get("/big.data")).status == 200; }, 10s));
    EXPECT_EQ(whole.body.size(), big.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 6 MiB.
    EXPECT_TRUE(whole.body == big);
}

TEST_F(LobbyWeb, AMissingFolderOrPageStopsTheStartWithAReason) {
    struct Case {
        fs::path dir;
        std::string reason;
    } cases[] = {{base / "nowhere", "no such folder"}, {base / "empty", "has no index.html"}};
    // Only "empty" is created; "nowhere" has to stay absent for its case to hold.
    fs::create_directories(base / "empty");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        // Built directly because Start asserts that the lobby came up. The fixture's own lobby
        // stays null.
        LobbyProcess bad(base / "data", {"--web", c.dir.string()});
        EXPECT_FALSE(bad.ok());
        // The process must end by itself with code 1, and its output must name the reason.
        EXPECT_EQ(bad.process().WaitExit(), 1);
        EXPECT_NE(bad.process().Output().find(c.reason), std::string::npos) << bad.process().Output();
    }
}

}  // namespace
}  // namespace brisko::test
