// A test grid of platforms: 3 layers of 40 x 40 copies of a platform template, one unit
// apart, made before the spawner's first frame.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class PlatformSpawner : public Component {
public:
    static constexpr int kLayers[] = {10, 20, 30};
    static constexpr int kFrom = -20;
    static constexpr int kTo = 19;  // inclusive
    static constexpr int kCount = 3 * 40 * 40;

    void Fields(FieldVisitor& v) override { v("_platformTemplate", _platformTemplate); }

protected:
    void Start() override;

private:
    TemplateRef _platformTemplate;
};

}  // namespace brisko
