// Shows the seconds since the scene was loaded; can make the player from a template
// before its first frame.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class BriskoTimer : public Component {
public:
    /// "{0}" with the shortest decimal text of the seconds (1.5, 0.1, 12).
    static std::string FormatSeconds(float seconds);

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;

private:
    Ref<Text> _text0;
    TemplateRef _playerTemplate;
};

}  // namespace brisko
