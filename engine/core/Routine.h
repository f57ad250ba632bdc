// Timed routines: C++20 coroutines owned by a component and resumed by the world's
// frame loop.
//
//   Routine Pause() { _pause = true; co_await Wait::Seconds(0.5f); _pause = false; }
//   StartRoutine(Pause());
//
// The first step runs inside StartRoutine. A routine can co_await another Routine, which
// runs as a sub-step and resumes the caller when it ends.
#pragma once

#include "engine/core/Coroutine.h"
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Object.h"

namespace brisko {

class Component;
class World;

enum class WaitKind { None, Seconds, RealSeconds, NextFrame, EndOfFrame, FixedStep, Until };

/// Run state shared by a routine and its sub-routines.
struct RoutineState {
    uint64_t id = 0;
    World* world = nullptr;
    Component* owner = nullptr;
    std::shared_ptr<Object::Handle> ownerHandle;
    std::coroutine_handle<> root;
    std::coroutine_handle<> current;
    bool running = false;   // inside resume() right now
    bool stopped = false;   // stop asked for
    bool finished = false;  // frame destroyed

    WaitKind wait = WaitKind::None;
    double resumeAt = 0;
    uint64_t registeredFrame = 0;
    uint64_t registeredPass = 0;
    std::function<bool()> until;

    /// Resumes the innermost frame once; destroys the routine if it ended or was stopped.
    void Resume();
    void Destroy();
    /// Records what the routine now waits for; called from awaiters.
    void Suspend(std::coroutine_handle<> h, WaitKind kind);
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Routine() = default;
    explicit Routine(Handle h) : _h(h) {}
    Routine(Routine&& o) noexcept : _h(o._h) { o._h = nullptr; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = o._h;
            o._h = nullptr;
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (_h) _h.destroy();
    }

    bool valid() const { return static_cast<bool>(_h); }
    Handle release() {
        auto h = _h;
        _h = nullptr;
        return h;
    }

    // Awaiting a routine from inside another runs it as a sub-step.
    bool await_ready() const noexcept { return !_h || _h.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
        _h.promise().state = parent.promise().state;
        _h.promise().continuation = parent;
        _h.promise().state->current = _h;
        return _h;
    }
    void await_resume() const noexcept {}

private:
    Handle _h;
};

/// Names one started routine, for StopRoutine and for waiting on its end.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> s) : _state(std::move(s)) {}
    bool IsRunning() const {
        auto s = _state.lock();
        return s && !s->finished && !s->stopped;
    }
    explicit operator bool() const { return IsRunning(); }
    std::shared_ptr<RoutineState> lock() const { return _state.lock(); }

    bool await_ready() const { return !IsRunning(); }
    void await_suspend(Routine::Handle h);
    void await_resume() const {}

private:
    std::weak_ptr<RoutineState> _state;
};

namespace Wait {

struct Seconds {
    float seconds;
    explicit Seconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

/// Seconds on the unscaled clock.
struct RealSeconds {
    float seconds;
    explicit RealSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

/// Resumes after the next physics step.
struct FixedStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

/// Resumes in the first frame pass where the predicate holds; does not wait if it holds already.
struct Until {
    std::function<bool()> predicate;
    explicit Until(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const { return predicate(); }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

}  // namespace Wait

/// For asynchronous operations of other layers: suspend until done() reports true.
void SuspendUntil(Routine::Handle h, std::function<bool()> done);

}  // namespace brisko
