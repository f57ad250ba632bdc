// Sea-level texts in the language of the interface: prompts of the stations, the pick-up
// hint and the menu's way in. On a text label: a key set in the scene is shown at start,
// and Show(keyOrText) shows the text of a sea key, or any other text as it is.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace brisko {

class SeaText : public Component {
public:
    std::string _key;

    /// The text of a sea key in the current language; null for an unknown key.
    static const std::string* Find(const std::string& key);
    /// Every text of the table, in both languages (for checks of what can be drawn).
    static std::vector<std::string> AllTexts();
    void Show(std::string keyOrText);
    const std::string& shown() const { return _shown; }

    void Fields(FieldVisitor& v) override { v("_key", _key); }
    SeaText() { SkipFrameHooks(); }

protected:
    void Start() override {
        if (!_key.empty()) Show(_key);
    }

private:
    std::string _shown;
};

}  // namespace brisko
