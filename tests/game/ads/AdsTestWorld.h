// A headless world for the advertising tests: a fresh fake ad network, scenes built from
// JSON documents, frames of exact length, and every log line captured.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/MemoryWorld.h"
#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/ads/AdsTypes.h"
#include "game/ads/MobileAds.h"
#include "game/core/GameHooks.h"
#include "game/core/OverlayGate.h"

namespace brisko::test {

inline WorldOptions AdsWorldOptions(MemoryPrefs*& out) { return MemoryOptions(out); }

class AdsTest : public ::testing::Test {
protected:
    // A binary fraction, so the fake's clock and the frames' sums stay exact.
    static constexpr double kFrame = 0.125;

    AdsTest() : w(AdsWorldOptions(prefs)), fake(&MobileAds::UseFake()) {
        RegisterUiTypes();
        RegisterAdsTypes();
        MobileAds::SetAgeRestrictedUser(false);
    }
    ~AdsTest() override {
        OverlayGate::Provide(OverlayMember::SettingScreen, {});
        ScreenUtils::safeAreaWidth = 1280.0f;
        ScreenUtils::density = 1.0f;
    }

    void Load(nlohmann::json objects) {
        w.LoadSceneNow(nlohmann::json{{"objects", std::move(objects)}}, "AdsCheck", 1);
    }
    void Frame() { w.Frame(kFrame); }
    void Run(double seconds) {
        const int frames = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < frames; ++i) Frame();
    }
    template <class T>
    T* Find(const std::string& path) {
        GameObject* go = w.FindByPath(path);
        EXPECT_NE(go, nullptr) << path;
        return go ? go->GetComponent<T>() : nullptr;
    }
    /// Captured lines that begin with the advertising prefix, in order.
    std::vector<std::string> AdLines() {
        std::vector<std::string> out;
        for (auto& e : log->Entries())
            if (e.text.starts_with("YandexMobileAds: ")) out.push_back(e.text.substr(17));
        return out;
    }

    /// The scheduler's object; the overlay is a root object of its own.
    static nlohmann::json Scheduler(nlohmann::json fields, nlohmann::json extra = nlohmann::json::array()) {
        fields["type"] = "AdsManager";
        nlohmann::json comps = nlohmann::json::array({fields});
        for (auto& c : extra) comps.push_back(c);
        return {{"name", "Ads"}, {"components", comps}};
    }
    static nlohmann::json Overlay() { return {{"name", "Overlay"}, {"active", false}}; }

    ScopedLogCapture log;
    MemoryPrefs* prefs = nullptr;  // owned by w
    World w;
    FakeAdNetwork* fake;
};

}  // namespace brisko::test
