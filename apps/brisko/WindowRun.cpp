/*
 * Opens a window, attaches the input and render systems to the world, and steps the world until a
 * limit, a close request or the quit flag stops it. Opening comes first because the renderer draws
 * through the window. Runs with a frame or time limit go through a measuring loop that can capture
 * its last frame; other runs use a plain paced loop. The exit code reports a failed start or
 * screenshot.
 */
#include "apps/brisko/WindowRun.h"

#include <sys/resource.h>

#include <chrono>
#include <limits>
#include <thread>

#include "engine/platform/Window.h"
#include "engine/render/ImageFile.h"
#include "engine/render/WidgetInput.h"
#include "engine/render/gl/RenderSystem.h"

namespace brisko {

std::unique_ptr<GameWindow> GameWindow::Open(World& world, int width, int height, bool vsync) {
    WindowOptions wo;
    wo.width = width;
    wo.height = height;
    wo.vsync = vsync;
    std::string error;
    std::unique_ptr<GameWindow> gw(new GameWindow());
    gw->_window = Window::Create(wo, error);
    if (!gw->_window) {
        Log::Error("Cannot open the game window: {0} (run with --headless to play without one)", error);
        return nullptr;
    }
    Application::SetRuntimeKind(RuntimeKind::Desktop);
    Window* w = gw->_window.get();
    // The world owns the systems added here, while the window belongs to the returned object. The
    // render pointer kept there is borrowed, so the world must outlive that object, whose
    // destructor still uses it.
    world.AddSystem(std::make_unique<WindowSystem>(*w));
    WidgetInput::Ensure(world);
    gw->_render = world.AddSystem(std::make_unique<RenderSystem>(
        [w] { return std::pair<int, int>{w->width(), w->height()}; }, [w] { w->SwapBuffers(); }));
    if (!gw->_render->Init(error)) {
        Log::Error("The renderer could not start: {0}", error);
        return nullptr;
    }
    Log::Info("Window open at {0}x{1}", w->width(), w->height());
    return gw;
}

GameWindow::~GameWindow() {
    // GL objects go while the context still exists; the window closes after.
    if (_render) _render->Shutdown();
}

int RunWindowed(World& world, const WindowRunOptions& options, const std::atomic<bool>& quit) {
    // Timed runs go as fast as they can; a player's run waits for the display.
    auto gw = GameWindow::Open(world, options.width, options.height, !options.frames && !options.realTime);
    if (!gw) return 1;
    Window* w = &gw->window();
    RenderSystem* render = &gw->render();
    std::string error;

    const double dt = 1.0 / 60.0;
    int code = 0;
    if (options.frames || options.seconds) {
        // With only a time limit, the count is effectively unbounded and the clock ends the loop;
        // with both limits, whichever comes first does.
        const int n = options.frames ? *options.frames : std::numeric_limits<int>::max();
        int done = 0;
        auto start = std::chrono::steady_clock::now();
        auto next = start;
        const auto end = options.seconds ? start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(*options.seconds))
                                         : std::chrono::steady_clock::time_point::max();
        // Counted frames are exact steps; a timed run follows the real clock.
        auto previous = start - std::chrono::microseconds(16667);
        for (; done < n && !quit && !w->closeRequested(); ++done) {
            const auto began = std::chrono::steady_clock::now();
            // The last frame must be recognised before it is drawn, because capture is switched on
            // ahead of it. With a 2 s limit, a frame beginning at 1.99 s is last, since 1.99 +
            // 0.016667 passes 2. Quitting or closing the window skips this, so capture stays off.
            const bool last = done == n - 1 || (options.seconds && began + std::chrono::microseconds(16667) >= end);
            if (last && !options.screenshot.empty()) render->SetCapture(true);
            world.Frame(options.frames ? dt : std::chrono::duration<double>(began - previous).count());
            previous = began;
            if (options.afterFrame) options.afterFrame();
            if (last) {
                // The break skips the loop's own increment, so the final frame is counted here:
                // with n = 3, done goes from 2 to 3.
                ++done;
                break;
            }
            if (options.realTime) {
                // Deadlines advance by a fixed step, so a frame's working time does not add to the
                // wait. A lag of 50 ms is made up by shorter waits; one of 150 ms is dropped by
                // restarting from now.
                next += std::chrono::microseconds(16667);
                auto now = std::chrono::steady_clock::now();
                if (next < now - std::chrono::milliseconds(100)) next = now;
                std::this_thread::sleep_until(next);
            }
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        // Linux gives the peak resident size in kilobytes, hence the division by 1024 below.
        getrusage(RUSAGE_SELF, &usage);
        // The figures the render benchmark reads.
        Log::Info("Drew {0} frames in {1} s: {2} frames per second; peak memory {3} MB", done, seconds,
                  seconds > 0 ? done / seconds : 0.0, usage.ru_maxrss / 1024.0);
        if (!options.screenshot.empty()) {
            const RgbaImage& img = render->lastCapture();
            if (img.pixels.empty()) {
                Log::Error("No frame was drawn, so no screenshot was written to {0}", options.screenshot);
                code = 1;
            } else if (!WritePng(options.screenshot, img, error)) {
                Log::Error("Cannot write the screenshot: {0}", error);
                code = 1;
            } else {
                Log::Info("Screenshot {0}x{1} written to {2}", img.width, img.height, options.screenshot);
            }
        }
    } else {
        // The game follows the real clock, whatever the display's rate.
        auto next = std::chrono::steady_clock::now();
        // Backdating by one frame makes the first step about 1/60 s instead of nearly zero.
        auto last = next - std::chrono::microseconds(16667);
        while (!quit && !w->closeRequested()) {
            const auto began = std::chrono::steady_clock::now();
            world.Frame(std::chrono::duration<double>(began - last).count());
            last = began;
            if (options.afterFrame) options.afterFrame();
            next += std::chrono::microseconds(16667);
            auto now = std::chrono::steady_clock::now();
            if (next < now - std::chrono::milliseconds(100)) next = now;  // after a stall, do not race to catch up
            std::this_thread::sleep_until(next);
        }
    }
    return code;
}

}  // namespace brisko
