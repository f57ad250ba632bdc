/*
 * Opens a window, attaches the input and render systems to the world, and runs frames of a fixed
 * 1/60 s step until something ends the run. A frame count or a time limit selects the measured
 * loop, which logs its speed and can save the last frame; otherwise a paced loop runs until quit
 * or a close request. Both loops call afterFrame once the world's frame is done. Either way
 * control reaches the renderer's shutdown before the window, owned by this function, is destroyed.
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

int RunWindowed(World& world, const WindowRunOptions& options, const std::atomic<bool>& quit) {
    WindowOptions wo;
    wo.width = options.width;
    wo.height = options.height;
    // Timed runs go as fast as they can; a player's run waits for the display.
    wo.vsync = !options.frames && !options.realTime;
    std::string error;
    auto window = Window::Create(wo, error);
    if (!window) {
        Log::Error("Cannot open the game window: {0} (run with --headless to play without one)", error);
        return 1;
    }
    Application::SetRuntimeKind(RuntimeKind::Desktop);
    Window* w = window.get();
    world.AddSystem(std::make_unique<WindowSystem>(*w));
    WidgetInput::Ensure(world);
    auto* render = world.AddSystem(std::make_unique<RenderSystem>(
        [w] { return std::pair<int, int>{w->width(), w->height()}; }, [w] { w->SwapBuffers(); }));
    if (!render->Init(error)) {
        Log::Error("The renderer could not start: {0}", error);
        render->Shutdown();
        return 1;
    }
    Log::Info("Window open at {0}x{1}", w->width(), w->height());

    const double dt = 1.0 / 60.0;
    // Screenshot failures set this instead of returning, so the renderer is still shut down at the
    // end.
    int code = 0;
    if (options.frames || options.seconds) {
        // With only a time limit the count is set out of reach, and the clock decides.
        const int n = options.frames ? *options.frames : std::numeric_limits<int>::max();
        int done = 0;
        auto start = std::chrono::steady_clock::now();
        auto next = start;
        const auto end = options.seconds ? start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(*options.seconds))
                                         : std::chrono::steady_clock::time_point::max();
        for (; done < n && !quit && !w->closeRequested(); ++done) {
            // The last frame must be known before it is drawn, since capture is switched on ahead
            // of it. By count, that is done == 2 when n is 3. By time, it is predicted one frame
            // ahead: with a limit of 2 s, a frame starting at 1.99 s is the last, as 1.99 + 0.0167
            // passes 2.
            const bool last = done == n - 1 || (options.seconds && std::chrono::steady_clock::now() + std::chrono::microseconds(16667) >= end);
            if (last && !options.screenshot.empty()) render->SetCapture(true);
            world.Frame(dt);
            if (options.afterFrame) options.afterFrame();
            if (last) {
                // The break skips the loop's own increment, so the final frame is counted here.
                ++done;
                break;
            }
            if (options.realTime) {
                next += std::chrono::microseconds(16667);
                auto now = std::chrono::steady_clock::now();
                // Small delays are made up, because sleeping until a past time returns at once: 50
                // ms behind means about three frames without a pause. Beyond 100 ms the schedule
                // restarts from now.
                if (next < now - std::chrono::milliseconds(100)) next = now;
                std::this_thread::sleep_until(next);
            }
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        // Linux gives ru_maxrss in kilobytes, hence the division by 1024 for the logged megabytes.
        getrusage(RUSAGE_SELF, &usage);
        // The figures the render benchmark reads.
        Log::Info("Drew {0} frames in {1} s: {2} frames per second; peak memory {3} MB", done, seconds,
                  seconds > 0 ? done / seconds : 0.0, usage.ru_maxrss / 1024.0);
        if (!options.screenshot.empty()) {
            const RgbaImage& img = render->lastCapture();
            // If quit or a close request ends the loop before a frame was judged last, capture was
            // never switched on.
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
        auto next = std::chrono::steady_clock::now();
        while (!quit && !w->closeRequested()) {
            world.Frame(dt);
            if (options.afterFrame) options.afterFrame();
            next += std::chrono::microseconds(16667);
            auto now = std::chrono::steady_clock::now();
            if (next < now - std::chrono::milliseconds(100)) next = now;  // after a stall, do not race to catch up
            std::this_thread::sleep_until(next);
        }
    }
    // GL objects go while the context still exists; the window closes on return.
    render->Shutdown();
    return code;
}

}  // namespace brisko
