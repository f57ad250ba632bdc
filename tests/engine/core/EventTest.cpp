#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace brisko;

namespace {
struct Owner : Component {};
}  // namespace

TEST(Events, OrderSkipsDestroyedOwnersAndSurvivesChangesDuringInvoke) {
    World w;
    auto* a = w.CreateGameObject("a")->AddComponent<Owner>();
    auto* b = w.CreateGameObject("b")->AddComponent<Owner>();
    Event<int> e;
    std::vector<std::string> calls;
    ListenerId second = 0;
    e.AddListener(a, [&](int v) { calls.push_back("a" + std::to_string(v)); });
    second = e.AddListener(b, [&](int v) {
        calls.push_back("b" + std::to_string(v));
        // Changes made during the invoke: removing a later listener skips it, adding one
        // waits for the next invoke.
        e.AddListener([&](int x) { calls.push_back("late" + std::to_string(x)); });
    });
    ListenerId third = e.AddListener([&](int v) { calls.push_back("c" + std::to_string(v)); });
    e.AddListener([&](int) { e.RemoveListener(third); });
    e.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1"}));

    calls.clear();
    e.RemoveListener(second);
    w.Destroy(&a->gameObject());
    w.Frame(1.0 / 60);
    e.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"late2"}));
}

TEST(Events, RemoveDuringInvokeSkipsTheRemoved) {
    Event<> e;
    int hits = 0;
    ListenerId victim = 0;
    e.AddListener([&] { e.RemoveListener(victim); });
    victim = e.AddListener([&] { ++hits; });
    e.Invoke();
    EXPECT_EQ(hits, 0);
    EXPECT_EQ(e.ListenerCount(), 1u);
}

// One listener alone takes a shorter way through Invoke; the same rules hold for it.
TEST(Events, ALoneListenerKeepsTheRules) {
    World w;
    auto* owner = w.CreateGameObject("o")->AddComponent<Owner>();
    Event<int> e;
    std::vector<int> calls;
    ListenerId self = 0;
    self = e.AddListener([&](int v) {
        calls.push_back(v);
        e.RemoveListener(self);  // gone for the next invoke
        e.AddListener(owner, [&](int x) { calls.push_back(10 * x); });  // not called in this one
    });
    e.Invoke(1);
    EXPECT_EQ(calls, std::vector<int>{1});
    e.Invoke(2);
    EXPECT_EQ(calls, (std::vector<int>{1, 20}));
    w.Destroy(&owner->gameObject());
    w.Frame(1.0 / 60);
    e.Invoke(3);
    EXPECT_EQ(calls, (std::vector<int>{1, 20})) << "a destroyed owner's listener is skipped";
}
