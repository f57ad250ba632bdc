// The status text: hints added and removed by the course's interaction zones, one per line
// under a default text.
#pragma once

#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class StatusText : public Component {
public:
    static inline Ref<StatusText> Instance;

    /// Appends a line break and the text.
    void AddText(const std::string& text);
    /// Deletes every line that is exactly this text (so a hint added twice goes twice).
    void RemoveText(const std::string& text);

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Ref<Text> _text;
    std::string _defaultText;
};

}  // namespace brisko
