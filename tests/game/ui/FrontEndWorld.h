// A headless world with an in-memory preferences store for the front-end tests, and small
// helpers to build widgets in code.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "support/MemoryWorld.h"
#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/core/OverlayGate.h"
#include "game/course/CourseTypes.h"
#include "game/ui/FrontEndTypes.h"
#include "game/ui/LocalizationStrings.h"

namespace brisko::test {

inline WorldOptions FrontEndOptions(MemoryPrefs*& out) { return MemoryOptions(out); }

/// Reads scene fields into a component, with paths resolved from the world's roots.
inline void ReadFields(Component& c, nlohmann::json data) { ApplyFields(c, std::move(data)); }

/// Every test starts as a fresh process: no language picked, no overlay up.
class FrontEndTest : public ::testing::Test {
protected:
    FrontEndTest() : w(FrontEndOptions(prefs)) {
        ResetProcess();
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterCourseTypes();
        RegisterFrontEndTypes();
    }
    ~FrontEndTest() override { ResetProcess(); }

    static void ResetProcess() {
        LocalizationStrings::ResetProcessState();
        for (int m = 0; m < OverlayGate::kMemberCount; ++m) OverlayGate::Provide(static_cast<OverlayMember>(m), nullptr);
    }

    void Frame(double dt = 1.0 / 60) { w.Frame(dt); }
    void Run(double seconds, double dt = 1.0 / 60) {
        const int n = static_cast<int>(seconds / dt + 0.5);
        for (int i = 0; i < n; ++i) Frame(dt);
    }
    Text* AddLabel(const std::string& name, const std::string& text = "", Transform* parent = nullptr) {
        auto* t = w.CreateGameObject(name, parent)->AddComponent<Text>();
        t->SetText(text);
        return t;
    }

    MemoryPrefs* prefs = nullptr;  // owned by w
    World w;
};

}  // namespace brisko::test
