// Touch diagnostics: the number of fingers down, and a marker on each finger.
#pragma once

#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class TouchesManager : public Component {
public:
    void Fields(FieldVisitor& v) override {
        v("_text0", _text0);
        v("_rects", _rects);
    }

protected:
    void Update() override;

private:
    Ref<Text> _text0;
    std::vector<Ref<RectTransform>> _rects;
};

}  // namespace brisko
