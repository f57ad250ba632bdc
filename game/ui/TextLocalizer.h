// A text label's localized text: the key it shows from the table in use.
#pragma once

#include <string>
#include <string_view>

#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace brisko {

/// The texts' emphasis ("**New checkpoint**") as the rich-text bold tag.
std::string EmphasisAsBold(std::string_view text);

class TextLocalizer : public Component {
public:
    const std::string& Key() const { return _key; }
    void SetKey(std::string key) { _key = std::move(key); }

    /// Shows the text for the key. Does nothing before the label has been looked up; a key
    /// missing from the table leaves the label's text and logs it.
    void UpdateText();

    void Fields(FieldVisitor& v) override { v("_key", _key); }

protected:
    void Start() override;

private:
    std::string _key;
    Ref<Text> _text;
};

}  // namespace brisko
