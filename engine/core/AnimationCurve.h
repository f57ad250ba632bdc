// A curve of keys (time, value), evaluated by smooth (cubic Hermite) interpolation with
// tangents from the neighbouring keys, held flat before the first key and after the last.
// Scene form: a list of [time, value] pairs, sorted by time when read.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/Fields.h"

namespace brisko {

struct Keyframe {
    float time = 0;
    float value = 0;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys) : _keys(std::move(keys)) { Sort(); }
    /// 0 → 0 rising to 1 → 1, flat at both ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1) { return AnimationCurve({{t0, v0}, {t1, v1}}); }

    float Evaluate(float t) const {
        if (_keys.empty()) return 0;
        if (t <= _keys.front().time) return _keys.front().value;
        if (t >= _keys.back().time) return _keys.back().value;
        size_t i = 1;
        while (i < _keys.size() && _keys[i].time < t) ++i;
        const Keyframe& a = _keys[i - 1];
        const Keyframe& b = _keys[i];
        const float span = b.time - a.time;
        if (span <= 0) return b.value;
        const float s = (t - a.time) / span;
        const float ma = Tangent(i - 1) * span, mb = Tangent(i) * span;
        const float s2 = s * s, s3 = s2 * s;
        return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * ma + (-2 * s3 + 3 * s2) * b.value +
               (s3 - s2) * mb;
    }
    const std::vector<Keyframe>& keys() const { return _keys; }
    void SetKeys(std::vector<Keyframe> keys) {
        _keys = std::move(keys);
        Sort();
    }

private:
    /// Slope at a key: flat at the ends, the chord of the neighbours inside.
    float Tangent(size_t i) const {
        if (i == 0 || i + 1 >= _keys.size()) return 0;
        const float dt = _keys[i + 1].time - _keys[i - 1].time;
        return dt > 0 ? (_keys[i + 1].value - _keys[i - 1].value) / dt : 0;
    }
    void Sort() {
        std::stable_sort(_keys.begin(), _keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    }
    std::vector<Keyframe> _keys;
};

template <>
struct FieldCodec<AnimationCurve> {
    static void Read(const nlohmann::json& j, AnimationCurve& v, FieldVisitor&) {
        if (!j.is_array()) throw FieldError("expected a list of [time, value] keys");
        std::vector<Keyframe> keys;
        for (const auto& k : j) {
            if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_number())
                throw FieldError("expected a list of [time, value] keys");
            keys.push_back({k[0].get<float>(), k[1].get<float>()});
        }
        v.SetKeys(std::move(keys));
    }
    static nlohmann::json Write(const AnimationCurve& v, FieldVisitor&) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& k : v.keys()) out.push_back({FloatForJson(k.time), FloatForJson(k.value)});
        return out;
    }
};

}  // namespace brisko
