/*
 * Drives coroutines in steps: an awaiter records the wait through Suspend, and a later Resume
 * clears it and continues the innermost frame. The shared state also carries stop requests, so a
 * routine can be stopped from within its own code.
 */
#include "engine/core/Routine.h"

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace brisko {

void RoutineState::Resume() {
    if (finished || stopped || !current) {
        Destroy();
        return;
    }
    // Cleared before resuming, because the routine records its next wait while resume runs.
    wait = WaitKind::None;
    until = nullptr;
    running = true;
    current.resume();
    running = false;
    if (stopped || root.done()) Destroy();
}

void RoutineState::Destroy() {
    if (finished) return;
    if (running) {
        stopped = true;  // the frame is executing; it is destroyed when it suspends
        return;
    }
    finished = true;
    wait = WaitKind::None;
    until = nullptr;
    // The handles are cleared first, as destructors in the frame may call back in here. Destroying
    // the root also frees awaited sub-routines, whose Routine objects live in their callers'
    // frames.
    if (root) {
        auto r = root;
        root = nullptr;
        current = nullptr;
        r.destroy();
    }
}

void RoutineState::Suspend(std::coroutine_handle<> h, WaitKind kind) {
    current = h;
    wait = kind;
    registeredFrame = world->time().frameCount;
    registeredPass = world->PassId(kind);
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    // Passes control straight to the awaiting caller. After a stop it returns to Resume instead,
    // so the caller's code doesn't go on.
    if (p.continuation && p.state && !p.state->stopped) {
        p.state->current = p.continuation;
        return p.continuation;
    }
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error("Routine ended by an error: {0}", e.what());
    } catch (...) {
        Log::Error("Routine ended by an unknown error");
    }
    // Ends the whole chain: an error in a sub-routine also stops its callers.
    if (state) state->stopped = true;
}

void RoutineHandle::await_suspend(Routine::Handle h) {
    // A weak reference, so waiting doesn't keep the other routine's state alive.
    auto watched = _state;
    SuspendUntil(h, [watched] {
        auto s = watched.lock();
        return !s || s->finished || s->stopped;
    });
}

namespace Wait {

void Seconds::await_suspend(Routine::Handle h) {
    auto* st = h.promise().state;
    st->Suspend(h, WaitKind::Seconds);
    st->resumeAt = st->world->time().time + seconds;
}

void RealSeconds::await_suspend(Routine::Handle h) {
    auto* st = h.promise().state;
    st->Suspend(h, WaitKind::RealSeconds);
    st->resumeAt = st->world->time().unscaledTime + seconds;
}

void NextFrame::await_suspend(Routine::Handle h) { h.promise().state->Suspend(h, WaitKind::NextFrame); }
void EndOfFrame::await_suspend(Routine::Handle h) { h.promise().state->Suspend(h, WaitKind::EndOfFrame); }
void FixedStep::await_suspend(Routine::Handle h) { h.promise().state->Suspend(h, WaitKind::FixedStep); }
void Until::await_suspend(Routine::Handle h) { SuspendUntil(h, std::move(predicate)); }

}  // namespace Wait

void SuspendUntil(Routine::Handle h, std::function<bool()> done) {
    auto* st = h.promise().state;
    // Must come after Resume has cleared the old predicate and before the new one is stored.
    st->Suspend(h, WaitKind::Until);
    st->until = std::move(done);
}

}  // namespace brisko
