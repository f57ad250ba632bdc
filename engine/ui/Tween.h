// Fades and moves over a duration, on game or unscaled time. A new tween of the same
// kind on the same target replaces the old one; a duration of 0 applies at once.
//
// Timing: a tween advances in the AfterUpdate pass of every frame that begins after it was
// started (one started during frame N first moves in frame N + 1), by Time::deltaTime or,
// when unscaled, Time::unscaledDeltaTime. Its start value is read when it first advances.
// It ends in the frame its elapsed time reaches the duration, with the end value exact, so
// a 1 s tween at 60 frames per second ends after exactly 60 frames.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace brisko {

struct TweenState;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad };

class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<struct TweenState> s) : _state(std::move(s)) {}
    bool IsPlaying() const;
    void Kill();
    /// Called once when the tween reaches its end (not when killed or replaced). A tween of
    /// duration 0 has reached its end when it is made, so this calls fn at once for it.
    TweenHandle& OnComplete(std::function<void()> fn);
    TweenHandle& SetEase(Ease ease);

private:
    friend class Tween;
    std::weak_ptr<struct TweenState> _state;
    std::shared_ptr<struct TweenState> _finished;  // a tween that ended as it was made
};

/// Drives the tweens of one world in its AfterUpdate pass; Tween adds it on first use.
class TweenSystem : public WorldSystem {
public:
    void AfterUpdate(World& world) override;
    std::shared_ptr<TweenState> Add(std::shared_ptr<TweenState> tween);
    void Kill(const Object* target);
    size_t ActiveCount() const;
    static TweenSystem& Of(World& world);

private:
    std::vector<std::shared_ptr<TweenState>> _tweens;
};

class Tween {
public:
    static TweenHandle Fade(Graphic* target, float to, float duration, bool unscaled = false);
    static TweenHandle Fade(CanvasGroup* target, float to, float duration, bool unscaled = false);
    static TweenHandle AnchorPos(RectTransform* target, Vector2 to, float duration, bool unscaled = false);
    /// Stops every tween on the target.
    static void Kill(const Object* target);
    /// Tweens playing in the current world.
    static size_t ActiveCount();
};

}  // namespace brisko
