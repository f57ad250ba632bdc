/*
 * Runs the HTTP client against a local test server and checks results, errors, limits and the
 * lifetime of requests. A test sets up routes on the server, then either starts a Fetcher, whose
 * routine awaits the response, or holds an HttpRequest handle directly. Transfers move on while
 * the world runs frames, so RunUntil steps the world until the answer is there or a limit is hit.
 * The number of requests in flight shows whether a transfer was really dropped, and the server's
 * own record shows what reached it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "engine/core/Engine.h"
#include "engine/http/Http.h"

using namespace brisko;
using brisko::test::TestHttpServer;
using brisko::test::Redirect;
using brisko::test::Reply;
using brisko::test::TestReply;

namespace {

/// Fetches one URL in a routine and keeps what came back.
class Fetcher : public Component {
public:
    // Stays empty until the awaited request ends, so it serves RunUntil as the sign to stop and
    // also proves that a stopped routine never resumed.
    std::optional<HttpResponse> got;
    uint64_t resumedFrame = 0;

    // A routine runs at once up to its first wait, so the request is already in flight when this
    // returns. If the request is refused at once, got is already filled.
    void Fetch(HttpRequestOptions options) { StartRoutine(Run(std::move(options))); }

private:
    // The options are taken by value because a coroutine keeps its own copy of such parameters
    // across waits. A reference could dangle once the caller has returned.
    Routine Run(HttpRequestOptions options) {
        got = co_await Http::Send(std::move(options));
        resumedFrame = Time::frameCount();
    }
};

/// Holds a request as a field, with no routine.
class Holder : public Component {
public:
    HttpRequest request;
};

HttpRequestOptions Options(std::string url, double timeout = 30.0) {
    HttpRequestOptions o;
    o.url = std::move(url);
    o.timeout = timeout;
    return o;
}

class HttpTest : public ::testing::Test {
protected:
    // Declared before the world, so the world (and its client) goes first.
    TestHttpServer server;
    // Held in an optional so that a test can end the world early with reset() while its server and
    // request handles live on.
    std::optional<World> world{std::in_place};
    HttpSystem* http = nullptr;

    void SetUp() override {
        ASSERT_TRUE(server.ok());
        setenv("no_proxy", "127.0.0.1", 1);  // loopback never goes through a proxy of the machine
        // This pointer is valid only while the world lives. The test that resets the world does
        // not use it afterwards.
        http = &HttpSystem::Of(*world);
        http->SetIoWait(0.005);
    }

    Fetcher* StartFetch(HttpRequestOptions options) {
        auto* f = world->CreateGameObject("fetcher")->AddComponent<Fetcher>();
        f->Fetch(std::move(options));
        return f;
    }

    /// Frames of dt until done() holds or a limit of frames or real seconds; frames run.
    int RunUntil(const std::function<bool()>& done, int maxFrames = 2400, double dt = 1.0 / 60.0) {
        // Simulated frames can pass much faster than real time, so the frame limit alone does not
        // bound the wait in real seconds, nor the other way round.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int frames = 0;
        // done() is checked before each frame, so a request that has already ended costs no frames
        // and gives 0. Hitting a limit is not reported here, so callers must check the outcome
        // themselves.
        while (!done() && frames < maxFrames && std::chrono::steady_clock::now() < until) {
            world->Frame(dt);
            ++frames;
        }
        return frames;
    }
};

TEST_F(HttpTest, GetReturnsStatusBodyAndHeaders) {
    TestReply directory = Reply(200, R"([{"name":"Main","addr":"127.0.0.1"}])", "application/json");
    directory.headers = {{"X-Directory", "v1"}};
    server.Route("/servers.json", directory);
    auto* f = StartFetch(Options(server.Url("/servers.json")));
    // No frame has run yet: starting the routine was enough to send the request.
    EXPECT_EQ(http->InFlight(), 1u);
    RunUntil([&] { return f->got.has_value(); });

    ASSERT_TRUE(f->got);
    const HttpResponse& r = *f->got;
    EXPECT_EQ(r.result, HttpResult::Success);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.body, R"([{"name":"Main","addr":"127.0.0.1"}])");
    EXPECT_EQ(r.Header("content-type"), "application/json");
    // Header names are matched without regard to case, as HTTP demands.
    EXPECT_EQ(r.Header("x-DIRECTORY"), "v1");
    EXPECT_EQ(http->InFlight(), 0u);
    // Asserted and not just expected, because the next line reads element 0.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "GET");
}

TEST_F(HttpTest, HandleReadsTheResultAfterTheWait) {
    server.Route("/ok", Reply(200, "fine"));
    // With no routine waiting, the handle alone keeps the request going, and it has to stay in
    // scope while the frames run.
    HttpRequest request = Http::Get(server.Url("/ok"), 30.0);
    EXPECT_FALSE(request.isDone());
    EXPECT_EQ(request.result(), HttpResult::InProgress);
    RunUntil([&] { return request.isDone(); });
    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(request.body(), "fine");

    HttpRequest none;
    EXPECT_FALSE(none.valid());
    // An empty handle counts as done, so a loop that waits for isDone() ends on it. It does not
    // count as succeeded.
    EXPECT_TRUE(none.isDone());
    EXPECT_FALSE(none.Succeeded());
}

TEST_F(HttpTest, ErrorStatusFailsWithItsLineAndKeepsTheBody) {
    struct Case {
        int status;
        const char* error;
    };
    // 204 is the contrast to the two errors: it belongs to the 2xx range, so it succeeds although
    // it has no body.
    for (const Case& c : {Case{404, "HTTP 404 Not Found"}, Case{503, "HTTP 503 Service Unavailable"},
                          Case{204, ""}}) {
        SCOPED_TRACE(c.status);
        const std::string path = "/status" + std::to_string(c.status);
        server.Route(path, Reply(c.status, c.status == 204 ? "" : R"({"error":"nope"})", "application/json"));
        auto* f = StartFetch(Options(server.Url(path)));
        RunUntil([&] { return f->got.has_value(); });
        ASSERT_TRUE(f->got);
        EXPECT_EQ(f->got->status, c.status);
        EXPECT_EQ(f->got->error, c.error);
        EXPECT_EQ(f->got->result, c.status == 204 ? HttpResult::Success : HttpResult::ProtocolError);
        if (c.status != 204) {
            // A failed status still delivers its body, so the caller can read the server's
            // explanation.
            EXPECT_EQ(f->got->body, R"({"error":"nope"})");
        }
    }
}

TEST_F(HttpTest, SlowAnswerTimesOutOnTheWorldClock) {
    // The server holds this answer back long enough for the client's deadline to pass first.
    server.Route("/slow", Reply(200, "late", "text/plain", 5000));
    auto* f = StartFetch(Options(server.Url("/slow"), 0.25));
    const int frames = RunUntil([&] { return f->got.has_value(); });

    ASSERT_TRUE(f->got);
    EXPECT_EQ(f->got->result, HttpResult::Timeout);
    EXPECT_EQ(f->got->error, "Timed out after 0.25 s");
    EXPECT_EQ(f->got->body, "");
    // 0.25 s is 15 frames of 1/60 s: the deadline passes in frame 15, the routine resumes there.
    EXPECT_EQ(frames, 15);
    EXPECT_EQ(http->InFlight(), 0u);
}

TEST_F(HttpTest, MissingOrBadTimeoutMeansTheDefaultNeverNone) {
    // The slow route makes sure that only the deadline can end these requests.
    server.Route("/slow", Reply(200, "late", "text/plain", 5000));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN needs a check of its own, since each ordered comparison with it is false, so a test for
    // timeout <= 0 lets it through. Infinity is positive and would pass that test too.
    for (double timeout : {0.0, -1.0, nan, inf}) {
        SCOPED_TRACE(timeout);
        auto* f = StartFetch(Options(server.Url("/slow"), timeout));
        // Frames of one second: the default deadline falls in frame 30.
        const int frames = RunUntil([&] { return f->got.has_value(); }, 100, 1.0);
        ASSERT_TRUE(f->got);
        EXPECT_EQ(f->got->result, HttpResult::Timeout);
        EXPECT_EQ(frames, static_cast<int>(HttpLimits::kDefaultTimeout));
    }
}

TEST_F(HttpTest, RefusedConnectionFailsWithoutWaitingForTheTimeout) {
    // Nothing accepts connections on this port, so the attempt fails at once and not by silence.
    const int port = TestHttpServer::RefusedPort();
    ASSERT_GT(port, 0);
    auto* f = StartFetch(Options("http://127.0.0.1:" + std::to_string(port) + "/servers.json", 30.0));
    const int frames = RunUntil([&] { return f->got.has_value(); });

    ASSERT_TRUE(f->got);
    EXPECT_EQ(f->got->result, HttpResult::ConnectionError);
    EXPECT_EQ(f->got->status, 0);
    // The first letter is left out so that both "Connect" and "connect" match.
    EXPECT_NE(f->got->error.find("onnect"), std::string::npos) << f->got->error;
    // 30 * 60 is the number of frames at which the 30 s timeout would fall, so fewer frames prove
    // that the failure came from the connection.
    EXPECT_LT(frames, 30 * 60);
    EXPECT_EQ(http->InFlight(), 0u);
}

TEST_F(HttpTest, BodyOverTheLimitFailsWithDeclaredOrStreamedLength) {
    struct Case {
        size_t size;
        bool chunked;
        HttpResult result;
    };
    // The limit is 1000 bytes and includes the last one: 1000 passes and 1001 fails. A chunked
    // reply announces no length, so there the client can notice the excess only by counting while
    // the data arrives.
    const Case cases[] = {
        {1000, false, HttpResult::Success},      {1000, true, HttpResult::Success},
        {1001, false, HttpResult::BodyTooLarge}, {1001, true, HttpResult::BodyTooLarge},
        {50000, true, HttpResult::BodyTooLarge},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.chunked ? " chunked" : " with length"));
        // Each case gets its own path, /big0 to /big4, so no route is replaced by the next case.
        const std::string path = "/big" + std::to_string(n++);
        TestReply big = Reply(200, std::string(c.size, 'x'));
        big.chunked = c.chunked;
        server.Route(path, big);
        auto options = Options(server.Url(path));
        options.maxBodyBytes = 1000;
        auto* f = StartFetch(std::move(options));
        RunUntil([&] { return f->got.has_value(); });
        ASSERT_TRUE(f->got);
        EXPECT_EQ(f->got->result, c.result) << f->got->error;
        if (c.result == HttpResult::Success) {
            EXPECT_EQ(f->got->body.size(), c.size);
        } else {
            EXPECT_EQ(f->got->error, "Response body larger than 1000 bytes");
            EXPECT_EQ(f->got->body, "");  // never a cut document
        }
    }
    EXPECT_EQ(http->InFlight(), 0u);
}

TEST_F(HttpTest, OnlyHttpAndHttpsUrlsAreSent) {
    struct Case {
        std::string url;
        const char* errorPart;
    };
    // The cases fail at different stages: a foreign scheme, no "://" at all, a missing host,
    // forbidden characters and excess length. The last URL has 17 + 9000 = 9017 characters against
    // a limit of 8192.
    const std::vector<Case> cases = {
        {"ftp://127.0.0.1/servers.json", "Unsupported URL scheme \"ftp\""},
        {"file:///etc/passwd", "Unsupported URL scheme \"file\""},
        {"gopher://127.0.0.1/", "Unsupported URL scheme"},
        {"javascript:alert(1)", "expected http:// or https://"},
        {"127.0.0.1/servers.json", "expected http:// or https://"},
        {"", "Empty URL"},
        {"http://", "Malformed URL"},
        {"http://exa mple.com/", "space or control character"},
        {"http://127.0.0.1/\r\nX-Injected: 1", "space or control character"},
        {"http://127.0.0.1/" + std::string(9000, 'a'), "URL longer than 8192 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 40));
        auto* f = StartFetch(Options(c.url));
        const uint64_t startFrame = Time::frameCount();
        // Refused before anything is sent: the routine does not even wait a frame.
        ASSERT_TRUE(f->got);
        EXPECT_EQ(f->resumedFrame, startFrame);
        EXPECT_EQ(f->got->result, HttpResult::InvalidRequest);
        EXPECT_NE(f->got->error.find(c.errorPart), std::string::npos) << f->got->error;
        // The message may quote the URL, but not in full: the 9017 characters of the longest one
        // would break this bound.
        EXPECT_LE(f->got->error.size(), 400u);
        EXPECT_EQ(http->InFlight(), 0u);
    }
    // The client checks the URL itself, so not one of the cases may have reached the server.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpTest, HeaderThatWouldSplitTheRequestIsRefused) {
    // The first element fixes the type of the list and the others are converted to it. The cases
    // are a line break in the value, which would start a new header line, and a space, nothing or
    // a colon where a header name belongs.
    for (auto header : {std::pair<std::string, std::string>{"X-Token", "a\r\nX-Injected: 1"},
                        {"Bad Name", "v"}, {"", "v"}, {"X:Y", "v"}}) {
        SCOPED_TRACE(header.first);
        auto options = Options(server.Url("/ok"));
        options.headers = {header};
        // Sent without a routine: the handle is done as soon as Send returns.
        HttpRequest r = Http::Send(std::move(options));
        EXPECT_TRUE(r.isDone());
        EXPECT_EQ(r.result(), HttpResult::InvalidRequest);
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpTest, PostPutDeleteSendBodyAndHeaders) {
    server.Route("/lobbies", Reply(201, R"({"id":"L1"})", "application/json"));
    const HttpMethod methods[] = {HttpMethod::Post, HttpMethod::Put, HttpMethod::Delete};
    for (HttpMethod method : methods) {
        SCOPED_TRACE(ToString(method));
        auto options = Options(server.Url("/lobbies"));
        options.method = method;
        // The same body goes with all three methods, so DELETE is also checked to carry one.
        options.body = R"({"name":"Main","maxPlayers":100})";
        options.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer abc"}};
        auto* f = StartFetch(std::move(options));
        RunUntil([&] { return f->got.has_value(); });
        ASSERT_TRUE(f->got);
        EXPECT_EQ(f->got->result, HttpResult::Success) << f->got->error;
        EXPECT_EQ(f->got->status, 201);
        EXPECT_EQ(f->got->body, R"({"id":"L1"})");

        // The requests run one after the other, so the last one recorded belongs to this method.
        const auto seen = server.Requests().back();
        EXPECT_EQ(seen.method, ToString(method));
        EXPECT_EQ(seen.body, R"({"name":"Main","maxPlayers":100})");
        // Comparing with a std::string checks the text even if the lookup returns a char pointer,
        // which gtest would otherwise compare by address.
        EXPECT_EQ(httplib::detail::get_header_value(seen.headers, "Content-Type", 0, ""), std::string("application/json"));
        EXPECT_EQ(httplib::detail::get_header_value(seen.headers, "Authorization", 0, ""), std::string("Bearer abc"));
    }
}

TEST_F(HttpTest, RedirectsAreFollowedWithinTheLimit) {
    server.Route("/doc", Reply(200, "the document"));
    server.Route("/moved", Redirect("/doc"));
    // Points to itself, so only the redirect limit can end it.
    server.Route("/loop", Redirect("/loop"));
    // Leaves HTTP through a redirect. The scheme has to be checked on each new target, as the
    // first URL was fine.
    server.Route("/toftp", Redirect("ftp://127.0.0.1/doc"));
    struct Case {
        const char* path;
        int maxRedirects;
        HttpResult result;
        long status;
        const char* error;
    };
    const Case cases[] = {
        {"/moved", 5, HttpResult::Success, 200, ""},
        {"/moved", 0, HttpResult::ProtocolError, 302, "HTTP 302 Found"},  // not followed: the 3xx is the answer
        {"/loop", 5, HttpResult::ProtocolError, 302, "Too many redirects (limit 5)"},
        {"/toftp", 5, HttpResult::ProtocolError, 302, "Redirected to a URL that is not http or https"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.maxRedirects));
        // The server's record grows over all the cases, so the loop case counts only what was
        // added since here.
        const size_t before = server.Requests().size();
        auto options = Options(server.Url(c.path));
        options.maxRedirects = c.maxRedirects;
        auto* f = StartFetch(std::move(options));
        RunUntil([&] { return f->got.has_value(); });
        ASSERT_TRUE(f->got);
        EXPECT_EQ(f->got->result, c.result) << f->got->error;
        EXPECT_EQ(f->got->status, c.status);
        // Only the beginning is compared, so a message may go on with more detail.
        EXPECT_EQ(f->got->error.substr(0, std::string_view(c.error).size()), c.error);
        if (c.result == HttpResult::Success) {
            EXPECT_EQ(f->got->body, "the document");
            // The response reports the URL that finally answered, not the one that was asked for.
            EXPECT_EQ(f->got->url, server.Url("/doc"));
        }
        if (std::string(c.path) == "/loop") {
            EXPECT_EQ(server.Requests().size() - before, 6u);  // the first and five redirects
        }
    }
}

TEST_F(HttpTest, DestroyedOwnerDropsTheTransfer) {
    server.Route("/slow", Reply(200, "late", "text/plain", 5000));
    enum class Stop { DestroyObject, DisableComponent, StopRoutines, DestroyHolder, Abort };
    for (Stop how : {Stop::DestroyObject, Stop::DisableComponent, Stop::StopRoutines, Stop::DestroyHolder,
                     Stop::Abort}) {
        SCOPED_TRACE(static_cast<int>(how));
        // The server may still be busy with an answer whose client is already gone, from an
        // earlier round. The checks below therefore compare with this number and not with 0.
        const int busyBefore = server.Busy();
        Fetcher* f = nullptr;
        Holder* h = nullptr;
        // Two of the cases test a handle kept in a field and the other three a waiting routine.
        // The pointer that is not used stays null.
        if (how == Stop::DestroyHolder || how == Stop::Abort) {
            h = world->CreateGameObject("holder")->AddComponent<Holder>();
            h->request = Http::Get(server.Url("/slow"), 30.0);
        } else {
            f = StartFetch(Options(server.Url("/slow")));
        }
        ASSERT_EQ(http->InFlight(), 1u);
        // The request reaches the server before its owner goes.
        RunUntil([&] { return server.Busy() > busyBefore; });
        // Without this check a request that was never sent would also pass as dropped.
        ASSERT_EQ(server.Busy(), busyBefore + 1);

        switch (how) {
            case Stop::DestroyObject: world->Destroy(&f->gameObject()); break;
            case Stop::DisableComponent: f->SetEnabled(false); break;
            case Stop::StopRoutines: f->StopAllRoutines(); break;
            // Destroys only the component, not its object: the handle goes with the field that
            // holds it.
            case Stop::DestroyHolder: world->Destroy(h); break;
            case Stop::Abort:
                h->request.Abort();
                EXPECT_TRUE(h->request.isDone());
                EXPECT_EQ(h->request.result(), HttpResult::Aborted);
                EXPECT_EQ(h->request.error(), "Request aborted");
                break;
        }
        // One frame is enough for each way of stopping to take effect, including destruction.
        world->Frame(1.0 / 60.0);
        EXPECT_EQ(http->InFlight(), 0u);
        // After DestroyObject the component is gone, so f must not be read. In the two holder
        // cases f is null.
        if (f && how != Stop::DestroyObject) {
            EXPECT_FALSE(f->got.has_value());  // the routine never came back
        }
        // Further frames must not bring the transfer back.
        world->Step(3);
        EXPECT_EQ(http->InFlight(), 0u);
    }
}

TEST_F(HttpTest, DetachedRequestRunsToItsEndAfterItsOwnerGoes) {
    server.Route("/lobbies/L1", Reply(204, ""));
    auto* h = world->CreateGameObject("holder")->AddComponent<Holder>();
    h->request = Http::Delete(server.Url("/lobbies/L1"), {{"Authorization", "Bearer abc"}}, 30.0);
    h->request.Detach();
    // Detach empties the handle at once, so destroying its owner below no longer has a request to
    // drop.
    EXPECT_FALSE(h->request.valid());
    world->Destroy(&h->gameObject());
    // With neither a handle nor a routine left, the count in flight is the only sign that the
    // transfer has ended.
    RunUntil([&] { return http->InFlight() == 0; });

    EXPECT_EQ(http->InFlight(), 0u);
    // The server's record proves that the request was carried out and not just forgotten by the
    // client.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "DELETE");
    EXPECT_EQ(server.Requests()[0].path, "/lobbies/L1");
}

TEST_F(HttpTest, RequestOutlivingTheWorldReadsAsShutDown) {
    server.Route("/slow", Reply(200, "late", "text/plain", 5000));
    HttpRequest request = Http::Get(server.Url("/slow"), 30.0);
    // Two frames get the transfer under way, so the world ends with it still open.
    world->Step(2);
    world.reset();
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(request.result(), HttpResult::Aborted);
    // The result is Aborted as with Abort(), and the text tells the two apart: a call to Abort()
    // gives "Request aborted".
    EXPECT_EQ(request.error(), "HTTP client shut down");
    request.Abort();  // harmless with no client
}

TEST_F(HttpTest, SeveralRequestsInFlightEachGetTheirOwnAnswer) {
    constexpr int kCount = 4;
    std::vector<Fetcher*> fetchers;
    for (int i = 0; i < kCount; ++i) {
        const std::string path = "/server" + std::to_string(i);
        // The delay keeps each answer back long enough for the four requests to overlap at the
        // server.
        server.Route(path, Reply(200, "answer " + std::to_string(i), "text/plain", 200));
        // The world owns the components and nothing is destroyed here, so the stored pointers stay
        // valid.
        fetchers.push_back(StartFetch(Options(server.Url(path))));
    }
    EXPECT_EQ(http->InFlight(), static_cast<size_t>(kCount));
    // Stops only when the last answer is in, whatever order they arrive in.
    RunUntil([&] {
        for (auto* f : fetchers)
            if (!f->got) return false;
        return true;
    });
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(fetchers[i]->got) << i;
        EXPECT_EQ(fetchers[i]->got->result, HttpResult::Success);
        // Each path has its own text, so an answer handed to the wrong request would show.
        EXPECT_EQ(fetchers[i]->got->body, "answer " + std::to_string(i));
    }
    // All four were waiting at the server at the same time.
    EXPECT_EQ(server.PeakConcurrent(), kCount);
    EXPECT_EQ(http->InFlight(), 0u);
}

}  // namespace
