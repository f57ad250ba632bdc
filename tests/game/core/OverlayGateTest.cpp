/*
 * Checks which overlay members each of the gate's combined queries listens to. The fixture
 * registers one provider per member, each reading its own flag, so a test raises an overlay by
 * setting a flag. Providers are static state shared by the whole program, so they are removed
 * after each fixture test.
 */
#include <gtest/gtest.h>

#include "game/core/OverlayGate.h"

using namespace brisko;

namespace {

struct GateFixture : ::testing::Test {
    bool shown[OverlayGate::kMemberCount] = {};
    void SetUp() override {
        // A provider reads its flag when the gate asks, so changing shown takes effect without
        // registering again.
        for (int i = 0; i < OverlayGate::kMemberCount; ++i)
            OverlayGate::Provide(static_cast<OverlayMember>(i), [this, i] { return shown[i]; });
    }
    void TearDown() override {
        // The providers hold a pointer to this fixture and must not outlive it.
        for (int i = 0; i < OverlayGate::kMemberCount; ++i) OverlayGate::Provide(static_cast<OverlayMember>(i), nullptr);
    }
};

}  // namespace

TEST_F(GateFixture, EachSetHearsOnlyItsMembers) {
    struct Row {
        OverlayMember up;
        bool all, adsOnly, allButChat, chatOnly;
    };
    const Row rows[] = {
        {OverlayMember::SettingScreen, true, false, true, false},
        {OverlayMember::AdsScreen, true, false, true, false},
        {OverlayMember::AdsButtonView, true, false, true, false},
        {OverlayMember::CourseWon, true, false, true, false},
        {OverlayMember::Chat, true, false, false, true},
        {OverlayMember::AdPlaying, true, true, true, false},
    };
    EXPECT_FALSE(OverlayGate::All());
    for (const Row& r : rows) {
        SCOPED_TRACE(OverlayGate::Name(r.up));
        // Lowering every flag first leaves exactly one member up, so each row tests that member
        // alone.
        for (bool& s : shown) s = false;
        shown[static_cast<int>(r.up)] = true;
        EXPECT_EQ(OverlayGate::All(), r.all);
        EXPECT_EQ(OverlayGate::AdsOnly(), r.adsOnly);
        EXPECT_EQ(OverlayGate::AllButChat(), r.allButChat);
        EXPECT_EQ(OverlayGate::ChatOnly(), r.chatOnly);
    }
}

TEST(OverlayGate, AnAbsentMemberCountsAsNotShown) {
    for (int i = 0; i < OverlayGate::kMemberCount; ++i) OverlayGate::Provide(static_cast<OverlayMember>(i), nullptr);
    EXPECT_FALSE(OverlayGate::All());
    EXPECT_FALSE(OverlayGate::IsUp(OverlayMember::Chat));
}
