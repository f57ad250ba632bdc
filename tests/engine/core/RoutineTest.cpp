/*
 * Drives routines on a component through a simulated world and checks in which frame each one
 * resumes. The Runner component's routines append text to its log, often with the frame number, or
 * set fixedSeen. The tests advance the world by hand with Frame and Step and compare what was
 * recorded. Since frames start at 0 and the tests choose each time step, the expected numbers are
 * exact. Later tests check what ends a routine: disabling, deactivating, stopping, destroying or
 * an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"

using namespace brisko;

namespace {

class Runner : public Component {
public:
    std::vector<std::string> log;
    int fixedSeen = 0;

    Routine Steps() {
        log.push_back("a@" + std::to_string(Time::frameCount()));
        co_await Wait::NextFrame();
        log.push_back("b@" + std::to_string(Time::frameCount()));
        co_await Wait::Seconds(0.5f);
        log.push_back("c@" + std::to_string(Time::frameCount()));
        co_await Wait::EndOfFrame();
        log.push_back("d@" + std::to_string(Time::frameCount()));
        co_await Wait::RealSeconds(0.1f);
        log.push_back("e@" + std::to_string(Time::frameCount()));
    }

    Routine Fixed() {
        co_await Wait::FixedStep();
        fixedSeen = static_cast<int>(Time::frameCount());
    }

    bool flag = false;
    Routine Waiter() {
        // The lambda captures this and reads flag afresh whenever it is asked, so a test can set
        // the flag between two frames.
        co_await Wait::Until([this] { return flag; });
        log.push_back("until@" + std::to_string(Time::frameCount()));
    }

    Routine Inner() {
        log.push_back("inner1");
        co_await Wait::NextFrame();
        log.push_back("inner2");
    }
    Routine Outer() {
        log.push_back("outer1");
        // The inner routine runs at once up to its own first wait, and Outer goes on in the same
        // frame in which Inner ends.
        co_await Inner();
        log.push_back("outer2");
    }

    Routine Forever() {
        // The bound is far above the frames run here, so only a stop from outside ends this
        // routine.
        for (int i = 0; i < 100000; ++i) {
            log.push_back("tick");
            co_await Wait::NextFrame();
        }
    }

    Routine Throws() {
        co_await Wait::NextFrame();
        throw std::runtime_error("boom");
    }
};

}  // namespace

TEST(Routines, FirstStepRunsAtOnceAndEachWaitKind) {
    World w;
    auto* r = w.CreateGameObject("r")->AddComponent<Runner>();
    r->StartRoutine(r->Steps());
    EXPECT_EQ(r->log, (std::vector<std::string>{"a@0"}));
    w.Frame(1.0 / 60);  // frame 1: NextFrame resumes
    EXPECT_EQ(r->log.back(), "b@1");
    // 0.5 s from t=1/60 is reached in frame 31.
    for (int f = 2; f <= 30; ++f) w.Frame(1.0 / 60);
    EXPECT_EQ(r->log.back(), "b@1");
    w.Frame(1.0 / 60);
    // Seconds resumes after Update; the end-of-frame wait resumes in the same frame.
    EXPECT_EQ(r->log, (std::vector<std::string>{"a@0", "b@1", "c@31", "d@31"}));
    w.time().timeScale = 0;  // real seconds ignore the time scale
    // 0.1 s is six frames of 1/60 s. Counted from frame 31, frames 32 to 36 must not resume the
    // routine and frame 37 must.
    for (int f = 0; f < 5; ++f) w.Frame(1.0 / 60);
    EXPECT_EQ(r->log.size(), 4u);
    w.Frame(1.0 / 60);
    EXPECT_EQ(r->log.back(), "e@37");
    EXPECT_EQ(w.RoutineCount(), 0u);
}

TEST(Routines, FixedStepUntilAndNested) {
    World w;
    auto* r = w.CreateGameObject("r")->AddComponent<Runner>();
    r->StartRoutine(r->Fixed());
    w.Frame(0.01);  // no step yet
    EXPECT_EQ(r->fixedSeen, 0);
    // The two deltas add up to 0.02 s, which is enough for the first fixed step, in frame 2.
    w.Frame(0.01);
    EXPECT_EQ(r->fixedSeen, 2);

    r->StartRoutine(r->Waiter());
    w.Step(3);
    EXPECT_TRUE(r->log.empty());
    r->flag = true;
    // Step(3) ended at frame 5, so the condition is first seen true in frame 6.
    w.Frame(1.0 / 60);
    EXPECT_EQ(r->log, (std::vector<std::string>{"until@6"}));

    r->log.clear();
    r->StartRoutine(r->Outer());
    EXPECT_EQ(r->log, (std::vector<std::string>{"outer1", "inner1"}));
    w.Frame(1.0 / 60);
    EXPECT_EQ(r->log, (std::vector<std::string>{"outer1", "inner1", "inner2", "outer2"}));
}

TEST(Routines, StopOnDisableDestroyAndStopAll) {
    World w;
    auto* go = w.CreateGameObject("r");
    auto* r = go->AddComponent<Runner>();
    r->StartRoutine(r->Forever());
    w.Step(2);
    // One tick comes from StartRoutine itself and two from the frames.
    EXPECT_EQ(r->log.size(), 3u);
    r->SetEnabled(false);
    w.Step(2);
    EXPECT_EQ(r->log.size(), 3u) << "disabling stops the routine";
    r->SetEnabled(true);
    w.Step(2);
    EXPECT_EQ(r->log.size(), 3u) << "re-enabling does not bring it back";

    r->StartRoutine(r->Forever());
    go->SetActive(false);
    w.Step(1);
    // The fourth tick was logged by the start, before the object was deactivated.
    EXPECT_EQ(r->log.size(), 4u);
    go->SetActive(true);

    auto h = r->StartRoutine(r->Forever());
    EXPECT_TRUE(h.IsRunning());
    r->StopRoutine(h);
    EXPECT_FALSE(h.IsRunning());
    r->StartRoutine(r->Forever());
    r->StartRoutine(r->Forever());
    r->StopAllRoutines();
    size_t n = r->log.size();
    w.Step(2);
    EXPECT_EQ(r->log.size(), n);

    r->StartRoutine(r->Forever());
    w.Destroy(go);
    w.Step(2);
    EXPECT_EQ(w.RoutineCount(), 0u);
}

TEST(Routines, RefusedWhileInactiveAndErrorsEndTheRoutine) {
    World w;
    auto* go = w.CreateGameObject("r");
    auto* r = go->AddComponent<Runner>();
    go->SetActive(false);
    ScopedLogCapture cap;
    // A refused start does not even run the part before the first wait, so the log stays empty.
    auto h = r->StartRoutine(r->Forever());
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(r->log.empty());
    EXPECT_TRUE(cap->Contains(LogLevel::Warning, "not active"));
    go->SetActive(true);
    r->StartRoutine(r->Throws());
    w.Step(2);
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "boom"));
    EXPECT_EQ(w.RoutineCount(), 0u);
}
