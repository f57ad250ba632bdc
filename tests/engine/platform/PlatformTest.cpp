/*
 * Checks which links the application agrees to open, what headless runs do with them, and which
 * input state survives the start of a frame. Logger and runtime kind are set through static calls
 * and outlive a test, so the headless test puts the logger back and ends with the kind set to
 * Headless.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/platform/Platform.h"

using namespace brisko;

TEST(Platform, OnlyPlainWebLinksAreHandedToTheLauncher) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://example.org/privacy", true},
        {"http://example.org/a?b=c&d=e", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-h", false},  // would read as an option of the launcher
        {"https://example.org/a b", false},
        {"https://example.org/\n--help", false},
        {"", false},
    };
    for (auto& c : cases) EXPECT_EQ(Application::IsOpenableUrl(c.url), c.ok) << c.url;
    // 5008 characters with an accepted scheme and no spaces, so length is the reason for refusal.
    EXPECT_FALSE(Application::IsOpenableUrl("https://" + std::string(5000, 'a')));
}

TEST(Platform, HeadlessRunsLogLinksInsteadOfOpeningThem) {
    auto log = std::make_shared<CapturingLogger>();
    auto previous = Log::SetLogger(log);
    Application::SetRuntimeKind(RuntimeKind::Headless);
    EXPECT_TRUE(Application::IsHeadless());
    // Reports success although the link is just logged. The check on the link still applies in
    // this mode, as the file link below shows.
    EXPECT_TRUE(Application::OpenURL("https://example.org/"));
    EXPECT_TRUE(log->Contains("https://example.org/"));
    EXPECT_FALSE(Application::OpenURL("file:///etc/passwd"));
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "Refused"));
    Application::SetRuntimeKind(RuntimeKind::Server);
    EXPECT_TRUE(Application::IsHeadless());
    EXPECT_STREQ(ToString(Application::runtimeKind()), "server");
    Application::SetRuntimeKind(RuntimeKind::Headless);
    Log::SetLogger(previous);
}

TEST(PlatformInput, BeginFrameClearsOnlyThePerFrameParts) {
    PlatformInput in;
    in.mouseDown[0] = true;
    in.mousePressedThisFrame[0] = true;
    in.mouseDelta = {3, 4};
    in.scroll = 120;
    in.textThisFrame = "a";
    // The last field says whether the finger is still down: id 1 stays, id 2 goes.
    in.touches = {{1, {5, 5}, true}, {2, {6, 6}, false}};
    in.BeginFrame();
    EXPECT_TRUE(in.mouseDown[0]);
    EXPECT_FALSE(in.mousePressedThisFrame[0]);
    EXPECT_EQ(in.mouseDelta, Vector2::zero());
    EXPECT_EQ(in.scroll, 0.0f);
    EXPECT_TRUE(in.textThisFrame.empty());
    ASSERT_EQ(in.touches.size(), 1u);  // a lifted finger is gone after its frame
    EXPECT_EQ(in.touches[0].id, 1);
}
