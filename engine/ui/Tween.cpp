/*
 * Runs timed fades and moves of widgets. The Tween functions fill a shared state and pass it to
 * Start, which stamps it with the target's handle and the current frame and gives it to the
 * world's TweenSystem. The system owns the running states and advances them in AfterUpdate, while
 * a TweenHandle holds a weak reference and goes quiet once its state is dropped. Ending, killing
 * and replacing all work by clearing the playing flag; the state leaves the list in a later sweep.
 */
#include "engine/ui/Tween.h"

#include <algorithm>
#include <cmath>

namespace brisko {

/// One running fade or move.
struct TweenState {
    enum class Kind { Fade, Move };

    Kind kind = Kind::Fade;
    Component* target = nullptr;
    std::shared_ptr<Object::Handle> targetHandle;
    Graphic* graphic = nullptr;      // fade of a graphic's alpha
    CanvasGroup* group = nullptr;    // fade of a group's alpha
    RectTransform* rect = nullptr;   // move of anchoredPosition
    float fromAlpha = 0, toAlpha = 0;
    Vector2 fromPos{}, toPos{};
    double duration = 0;
    double elapsed = 0;
    bool unscaled = false;
    Ease ease = Ease::Linear;
    std::function<void()> onComplete;
    uint64_t startFrame = 0;
    bool begun = false;
    bool playing = true;
    bool completed = false;

    bool TargetAlive() const { return IsAlive(targetHandle); }

    void ReadStart() {
        if (graphic) fromAlpha = graphic->alpha();
        if (group) fromAlpha = group->alpha;
        if (rect) fromPos = rect->anchoredPosition;
    }

    /// Places the target at eased progress e; e == 1 lands exactly on the end value.
    void Apply(float e) {
        if (kind == Kind::Fade) {
            float a = e >= 1.0f ? toAlpha : fromAlpha + (toAlpha - fromAlpha) * e;
            if (graphic) graphic->SetAlpha(a);
            if (group) group->SetAlpha(a);
        } else if (rect) {
            rect->anchoredPosition = e >= 1.0f ? toPos : fromPos + (toPos - fromPos) * e;
        }
    }
};

namespace {

constexpr double kEndEpsilon = 1e-6;  // the same slack as routines waiting for seconds

// Maps linear progress t in 0..1 to eased progress. The two halves of InOutQuad meet at 0.5: t =
// 0.25 gives 0.125 and t = 0.75 gives 0.875.
float Eased(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1.0f - (1.0f - t) * (1.0f - t);
        case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    }
    return t;
}

World* WorldOf(const Object* o) {
    if (auto* c = dynamic_cast<const Component*>(o)) return &c->world();
    if (auto* g = dynamic_cast<const GameObject*>(o)) return &g->world();
    return World::Current();
}

bool Targets(const TweenState& s, const Object* target) {
    if (s.target == target) return true;
    // A game object stands for every component on it.
    return s.TargetAlive() && &s.target->gameObject() == target;
}

}  // namespace

// --- system ---------------------------------------------------------------------------

TweenSystem& TweenSystem::Of(World& world) {
    if (auto* s = world.GetSystem<TweenSystem>()) return *s;
    return *world.AddSystem(std::make_unique<TweenSystem>());
}

// Stops a running tween of the same kind on the same target, so two tweens never write the same
// value in turn. A tween that has already finished still replaces the old one but is not stored.
std::shared_ptr<TweenState> TweenSystem::Add(std::shared_ptr<TweenState> tween) {
    for (auto& t : _tweens)
        if (t->playing && t->kind == tween->kind && t->target == tween->target) t->playing = false;
    std::erase_if(_tweens, [](const std::shared_ptr<TweenState>& t) { return !t->playing; });
    if (tween->playing) _tweens.push_back(tween);
    return tween;
}

void TweenSystem::Kill(const Object* target) {
    for (auto& t : _tweens)
        if (Targets(*t, target)) t->playing = false;
    std::erase_if(_tweens, [](const std::shared_ptr<TweenState>& t) { return !t->playing; });
}

size_t TweenSystem::ActiveCount() const {
    size_t n = 0;
    for (auto& t : _tweens) n += t->playing && t->TargetAlive();
    return n;
}

void TweenSystem::AfterUpdate(World& world) {
    if (_tweens.empty()) return;
    const TimeState& time = world.time();
    auto snapshot = _tweens;  // completion callbacks may start, replace or kill tweens
    for (auto& t : snapshot) {
        // A callback run earlier in this loop may have killed or replaced this tween, which is
        // still in the snapshot.
        if (!t->playing) continue;
        if (!t->TargetAlive()) {
            t->playing = false;  // the target is gone: the tween just ends
            continue;
        }
        if (t->startFrame == time.frameCount) continue;  // started this frame: moves from the next
        // Reading the start value this late lets the tween pick up changes made to the target
        // between its start and its first step.
        if (!t->begun) {
            t->begun = true;
            t->ReadStart();
        }
        t->elapsed += t->unscaled ? time.unscaledDeltaTime : time.deltaTime;
        // The slack absorbs rounding in the sum: 60 steps of 1/60 s may add up to slightly less
        // than 1, which would cost an extra frame.
        if (t->elapsed + kEndEpsilon >= t->duration) {
            t->Apply(1.0f);
            // The flags change before the callback runs, so a tween it starts on the same target
            // finds this one already ended and IsPlaying reports false.
            t->playing = false;
            t->completed = true;
            // Moving the callback into a local keeps it alive while it runs, whatever it does to
            // the tween list.
            if (auto fn = std::move(t->onComplete)) fn();
        } else {
            t->Apply(Eased(t->ease, static_cast<float>(t->elapsed / t->duration)));
        }
    }
    std::erase_if(_tweens, [](const std::shared_ptr<TweenState>& t) { return !t->playing; });
}

// --- starting -------------------------------------------------------------------------

namespace {

TweenHandle Start(std::shared_ptr<TweenState> s, float duration, bool unscaled) {
    World& world = s->target->world();
    s->targetHandle = s->target->handle();
    s->unscaled = unscaled;
    // Zero, negative, NaN and infinite durations all become 0, which applies the end value at once
    // and keeps the division in AfterUpdate away from zero.
    s->duration = std::isfinite(duration) && duration > 0 ? duration : 0.0;
    s->startFrame = world.time().frameCount;
    if (s->duration == 0) {
        // At once: the end value now, and any running tween of the kind is replaced.
        s->ReadStart();
        s->Apply(1.0f);
        s->playing = false;
        s->completed = true;
    }
    TweenSystem::Of(world).Add(s);
    return TweenHandle(s);
}

}  // namespace

TweenHandle Tween::Fade(Graphic* target, float to, float duration, bool unscaled) {
    if (!target) return {};
    auto s = std::make_shared<TweenState>();
    s->kind = TweenState::Kind::Fade;
    s->target = target;
    s->graphic = target;
    s->toAlpha = to;
    TweenHandle h = Start(s, duration, unscaled);
    // The system did not keep the finished state, so the handle must own it; otherwise its weak
    // reference would expire on return and OnComplete could not call its function.
    if (s->completed) h._finished = s;
    return h;
}

TweenHandle Tween::Fade(CanvasGroup* target, float to, float duration, bool unscaled) {
    if (!target) return {};
    auto s = std::make_shared<TweenState>();
    s->kind = TweenState::Kind::Fade;
    s->target = target;
    s->group = target;
    // A NaN target keeps the present alpha, so the tween still runs its time and completes without
    // a visible change.
    s->toAlpha = std::isnan(to) ? target->alpha : std::clamp(to, 0.0f, 1.0f);
    TweenHandle h = Start(s, duration, unscaled);
    if (s->completed) h._finished = s;
    return h;
}

TweenHandle Tween::AnchorPos(RectTransform* target, Vector2 to, float duration, bool unscaled) {
    if (!target) return {};
    auto s = std::make_shared<TweenState>();
    s->kind = TweenState::Kind::Move;
    s->target = target;
    s->rect = target;
    s->toPos = to;
    TweenHandle h = Start(s, duration, unscaled);
    if (s->completed) h._finished = s;
    return h;
}

// The target must still be a live object, since WorldOf inspects its type. Looking the system up
// with GetSystem avoids creating one just to find nothing to stop.
void Tween::Kill(const Object* target) {
    if (!target) return;
    if (World* w = WorldOf(target))
        if (auto* s = w->GetSystem<TweenSystem>()) s->Kill(target);
}

size_t Tween::ActiveCount() {
    World* w = World::Current();
    if (!w) return 0;
    auto* s = w->GetSystem<TweenSystem>();
    return s ? s->ActiveCount() : 0;
}

// --- handle ---------------------------------------------------------------------------

bool TweenHandle::IsPlaying() const {
    auto s = _state.lock();
    return s && s->playing && s->TargetAlive();
}

// Only clears the flag: the completion callback does not run, and the target stays at the value it
// had reached.
void TweenHandle::Kill() {
    if (auto s = _state.lock()) s->playing = false;
}

// Runs fn now for a completed tween, stores it for a playing one and drops it for a killed one or
// an expired state. A second call on a playing tween replaces the earlier callback.
TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
    auto s = _finished ? _finished : _state.lock();
    if (!s || !fn) return *this;
    if (s->completed)
        fn();
    else if (s->playing)
        s->onComplete = std::move(fn);
    return *this;
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto s = _state.lock()) s->ease = ease;
    return *this;
}

}  // namespace brisko
