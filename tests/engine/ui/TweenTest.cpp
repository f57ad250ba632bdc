/*
 * Runs tweens on widgets inside a World stepped by fixed frame times, and checks values, handles
 * and completion callbacks after exact numbers of frames. Starting a tween registers it with the
 * world's TweenSystem, which moves it once per frame; the returned handle tells whether it still
 * plays and can kill it. A tween may end by finishing, by being replaced or killed, or by losing
 * its target, and only finishing runs OnComplete. ActiveCount is compared exactly, so a tween left
 * running by accident makes these checks fail.
 */
#include <gtest/gtest.h>

#include "engine/ui/Tween.h"

using namespace brisko;

namespace {

// A sixtieth has no exact binary form, so sixty of them need not add up to exactly 1. The tests
// still demand the end on frame sixty, neither earlier nor later.
constexpr double kFrame = 1.0 / 60.0;

/// Starts a fade from its Update in a chosen frame.
class FadeStarter : public Component {
public:
    Graphic* target = nullptr;
    // Frames count from 1 in these tests, so Step(3) ends with this one.
    uint64_t frame = 3;
    TweenHandle handle;
    void Update() override {
        // Testing for equality starts the fade once only. The target must be set before that frame
        // arrives.
        if (Time::frameCount() == frame) handle = Tween::Fade(target, 0.0f, 1.0f);
    }
};

}  // namespace

TEST(Tween, OneSecondAtSixtyFramesEndsAfterExactlySixtyFramesOnTheExactValue) {
    World w;
    auto* text = w.CreateGameObject("label")->AddComponent<Text>();
    int completions = 0;
    auto h = Tween::Fade(text, 0.0f, 1.0f).OnComplete([&] { ++completions; });
    EXPECT_TRUE(h.IsPlaying());
    EXPECT_EQ(Tween::ActiveCount(), 1u);
    // The test adds no TweenSystem itself, yet the world has one once a tween was started.
    EXPECT_NE(w.GetSystem<TweenSystem>(), nullptr);

    // Thirty frames are half a second, so a linear fade from 1 to 0 stands at 0.5.
    w.Step(30, kFrame);
    EXPECT_NEAR(text->alpha(), 0.5f, 1e-5f);
    w.Step(29, kFrame);
    EXPECT_TRUE(h.IsPlaying());
    EXPECT_GT(text->alpha(), 0.0f);
    EXPECT_EQ(completions, 0);
    w.Step(1, kFrame);
    EXPECT_FALSE(h.IsPlaying());
    // Compared without tolerance: the last step must land on the end value itself, with no
    // rounding left over.
    EXPECT_EQ(text->alpha(), 0.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Tween::ActiveCount(), 0u);
    // Further frames must neither repeat the callback nor move the value.
    w.Step(5, kFrame);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(text->alpha(), 0.0f);
}

TEST(Tween, ExactEndValuesForOtherFrameTimes) {
    for (double dt : {0.1, 0.02, 1.0 / 30.0, 0.05, 1.0 / 144.0}) {
        World w;
        auto* img = w.CreateGameObject("img")->AddComponent<Image>();
        img->SetAlpha(0.3f);
        auto h = Tween::Fade(img, 0.7f, 0.5f);
        int frames = 0;
        // The cap turns a tween that never ends into a failed frame count instead of a hang.
        while (h.IsPlaying() && frames < 1000) {
            w.Frame(dt);
            ++frames;
        }
        // The expected counts are 5, 25, 15, 10 and 72. Rounding keeps a quotient just under a
        // whole number from losing a frame.
        EXPECT_EQ(frames, static_cast<int>(std::lround(0.5 / dt))) << dt;
        EXPECT_EQ(img->alpha(), 0.7f) << dt;
    }
}

TEST(Tween, StartedDuringAFrameAdvancesFromTheNextFrame) {
    World w;
    auto* text = w.CreateGameObject("label")->AddComponent<Text>();
    auto* starter = w.CreateGameObject("starter")->AddComponent<FadeStarter>();
    starter->target = text;
    w.Step(3, kFrame);  // frame 3 starts the fade in its Update
    EXPECT_TRUE(starter->handle.IsPlaying());
    EXPECT_EQ(text->alpha(), 1.0f);  // not moved in the frame it started
    // These are frames 4 to 62, which is 59 moves. The sixtieth comes in frame 63, so the starting
    // frame costs the fade none of its duration.
    w.Step(59, kFrame);
    EXPECT_TRUE(starter->handle.IsPlaying());
    w.Step(1, kFrame);
    EXPECT_FALSE(starter->handle.IsPlaying());
    EXPECT_EQ(text->alpha(), 0.0f);
}

TEST(Tween, ANewTweenOfTheSameKindReplacesTheOld) {
    World w;
    auto* text = w.CreateGameObject("label")->AddComponent<Text>();
    auto* rect = text->gameObject().AddComponent<RectTransform>();
    int oldDone = 0, newDone = 0, moveDone = 0;
    auto first = Tween::Fade(text, 0.0f, 1.0f).OnComplete([&] { ++oldDone; });
    auto move = Tween::AnchorPos(rect, {100, 0}, 1.0f).OnComplete([&] { ++moveDone; });
    w.Step(30, kFrame);
    // The measured value is kept, since the next fade starts from it and not from an ideal 0.5.
    const float mid = text->alpha();
    EXPECT_NEAR(mid, 0.5f, 1e-5f);

    // The new fade replaces the old one and starts from where the old one left the alpha;
    // the move is another kind and keeps going.
    auto second = Tween::Fade(text, 1.0f, 1.0f).OnComplete([&] { ++newDone; });
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_TRUE(second.IsPlaying());
    EXPECT_TRUE(move.IsPlaying());
    EXPECT_EQ(Tween::ActiveCount(), 2u);
    w.Step(30, kFrame);
    // Halfway from about 0.5 to 1 is about 0.75. A fade restarted from the original alpha of 1
    // would show 1 here.
    EXPECT_NEAR(text->alpha(), mid + (1.0f - mid) * 0.5f, 1e-5f);
    // The move started together with the first fade and has now had its full sixty frames,
    // undisturbed by the replacement.
    EXPECT_EQ(moveDone, 1);
    EXPECT_EQ(rect->anchoredPosition, (Vector2{100, 0}));
    w.Step(30, kFrame);
    EXPECT_EQ(text->alpha(), 1.0f);
    // A replaced tween ends silently, so code waiting on its callback is not told.
    EXPECT_EQ(oldDone, 0);
    EXPECT_EQ(newDone, 1);
}

TEST(Tween, DurationZeroAppliesAtOnceAndReplacesARunningTween) {
    World w;
    auto* text = w.CreateGameObject("label")->AddComponent<Text>();
    int runningDone = 0, instantDone = 0;
    auto running = Tween::Fade(text, 0.0f, 1.0f).OnComplete([&] { ++runningDone; });
    w.Step(10, kFrame);
    // With no duration the value is written inside the call, before any frame runs, and the older
    // fade is removed just as by a timed one.
    auto instant = Tween::Fade(text, 0.25f, 0.0f, true);
    EXPECT_EQ(text->alpha(), 0.25f);
    EXPECT_FALSE(running.IsPlaying());
    EXPECT_FALSE(instant.IsPlaying());
    EXPECT_EQ(Tween::ActiveCount(), 0u);
    // A callback attached after the end runs at once, so callers need no special case for zero
    // duration.
    instant.OnComplete([&] { ++instantDone; });  // it has already reached its end
    EXPECT_EQ(instantDone, 1);
    // Enough frames for the old fade to have pulled alpha down to 0, had it survived.
    w.Step(120, kFrame);
    EXPECT_EQ(text->alpha(), 0.25f);
    EXPECT_EQ(runningDone, 0);
    EXPECT_EQ(instantDone, 1);

    // A negative or non-finite duration counts as zero.
    Tween::Fade(text, 0.75f, -1.0f);
    // Read without stepping the world, which shows the value was applied immediately.
    EXPECT_EQ(text->alpha(), 0.75f);
}

TEST(Tween, UnscaledTweensRunWhileTimeIsStopped) {
    World w;
    auto* scaled = w.CreateGameObject("a")->AddComponent<Text>();
    auto* unscaled = w.CreateGameObject("b")->AddComponent<Text>();
    auto* rect = w.CreateGameObject("c")->AddComponent<RectTransform>();
    Time::SetTimeScale(0.0f);
    auto hs = Tween::Fade(scaled, 0.0f, 1.0f);
    auto hu = Tween::Fade(unscaled, 0.0f, 1.0f, true);
    auto hm = Tween::AnchorPos(rect, {0, 50}, 1.0f, true);
    // At scale zero the scaled fade gets no time at all and stays at its start, while the unscaled
    // ones finish their second.
    w.Step(60, kFrame);
    EXPECT_EQ(scaled->alpha(), 1.0f);
    EXPECT_TRUE(hs.IsPlaying());
    EXPECT_EQ(unscaled->alpha(), 0.0f);
    EXPECT_FALSE(hu.IsPlaying());
    EXPECT_EQ(rect->anchoredPosition, (Vector2{0, 50}));

    // Half speed: the scaled fade takes two seconds of frames.
    Time::SetTimeScale(0.5f);
    // Sixty frames at half speed make half a second, so alpha is 0.5, and sixty more finish it.
    // The stopped frames before must not have counted.
    w.Step(60, kFrame);
    EXPECT_NEAR(scaled->alpha(), 0.5f, 1e-5f);
    w.Step(60, kFrame);
    EXPECT_EQ(scaled->alpha(), 0.0f);
    EXPECT_FALSE(hs.IsPlaying());
}

TEST(Tween, ADestroyedTargetJustEndsTheTween) {
    World w;
    auto* go = w.CreateGameObject("label");
    auto* text = go->AddComponent<Text>();
    int done = 0;
    auto h = Tween::Fade(text, 0.0f, 1.0f).OnComplete([&] { ++done; });
    w.Step(10, kFrame);
    w.Destroy(go);
    w.Step(1, kFrame);  // destroyed at the end of this frame
    EXPECT_FALSE(h.IsPlaying());
    EXPECT_EQ(Tween::ActiveCount(), 0u);
    w.Step(60, kFrame);
    // Losing the target is not completion, so the callback stays unused.
    EXPECT_EQ(done, 0);
    h.Kill();  // harmless
    Tween::Kill(nullptr);
}

TEST(Tween, KillStopsWithoutCompleting) {
    World w;
    auto* go = w.CreateGameObject("panel");
    auto* group = go->AddComponent<CanvasGroup>();
    auto* rect = go->AddComponent<RectTransform>();
    int done = 0;
    auto fade = Tween::Fade(group, 0.0f, 1.0f).OnComplete([&] { ++done; });
    auto move = Tween::AnchorPos(rect, {10, 10}, 1.0f).OnComplete([&] { ++done; });
    w.Step(30, kFrame);
    EXPECT_NEAR(group->alpha, 0.5f, 1e-5f);
    // Halfway to 10 is 5.
    EXPECT_NEAR(rect->anchoredPosition.x, 5.0f, 1e-4f);

    // Killing by component stops that component's tweens only; the move on the same object goes on
    // until its own handle kills it.
    Tween::Kill(group);
    EXPECT_FALSE(fade.IsPlaying());
    EXPECT_TRUE(move.IsPlaying());
    move.Kill();
    EXPECT_FALSE(move.IsPlaying());
    EXPECT_EQ(Tween::ActiveCount(), 0u);
    // The values must stay where the kill left them, neither jumping to the end nor going back to
    // the start.
    const float alpha = group->alpha;
    const Vector2 pos = rect->anchoredPosition;
    w.Step(60, kFrame);
    EXPECT_EQ(group->alpha, alpha);
    EXPECT_EQ(rect->anchoredPosition, pos);
    EXPECT_EQ(done, 0);

    // Killing by game object stops the tweens of its components.
    Tween::Fade(group, 1.0f, 1.0f);
    Tween::AnchorPos(rect, {0, 0}, 1.0f);
    EXPECT_EQ(Tween::ActiveCount(), 2u);
    Tween::Kill(go);
    EXPECT_EQ(Tween::ActiveCount(), 0u);
}

TEST(Tween, EasesAndChainsFromCompletion) {
    World w;
    auto* text = w.CreateGameObject("label")->AddComponent<Text>();
    text->SetAlpha(0.0f);
    bool chained = false;
    // InQuad squares the progress: at half time 0.5 becomes 0.25. The callback starts another
    // tween while the system is still in its pass, so that pass has to cope with additions.
    Tween::Fade(text, 1.0f, 1.0f).SetEase(Ease::InQuad).OnComplete([&] {
        chained = true;
        Tween::Fade(text, 0.0f, 0.5f);  // started inside the tween pass: moves from the next frame
    });
    w.Step(30, kFrame);
    EXPECT_NEAR(text->alpha(), 0.25f, 1e-5f);
    w.Step(30, kFrame);
    EXPECT_TRUE(chained);
    // The chained fade already exists but has not moved, so alpha is still exactly 1 and the
    // single active tween is the new one.
    EXPECT_EQ(text->alpha(), 1.0f);
    EXPECT_EQ(Tween::ActiveCount(), 1u);
    // Half a second is thirty frames, which brings the chained fade to its end.
    w.Step(30, kFrame);
    EXPECT_EQ(text->alpha(), 0.0f);
    EXPECT_EQ(Tween::ActiveCount(), 0u);
}

TEST(Tween, NullTargetsGiveAnEmptyHandle) {
    World w;
    // The cast picks the Graphic version, since Fade also accepts a CanvasGroup and a bare nullptr
    // fits both.
    auto h = Tween::Fade(static_cast<Graphic*>(nullptr), 1.0f, 1.0f);
    EXPECT_FALSE(h.IsPlaying());
    int done = 0;
    // Every call on an empty handle can still be chained. The callback does not run, unlike with a
    // zero duration, where a real tween reached its end.
    h.OnComplete([&] { ++done; }).SetEase(Ease::OutQuad).Kill();
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(Tween::AnchorPos(nullptr, {}, 1.0f).IsPlaying());
    EXPECT_EQ(Tween::ActiveCount(), 0u);
}
