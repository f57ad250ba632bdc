// The game in a browser tab: the page hands the URL's parameters in as the command line;
// frames come from the browser's animation frame, and nothing in a frame blocks.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <memory>
#include <string>

#include "apps/brisko/GameApp.h"
#include "apps/brisko/WindowRun.h"
#include "engine/platform/Platform.h"
#include "engine/platform/Window.h"
#include "engine/ui/PlainTextLogger.h"
#include "game/ads/PagePortal.h"

namespace {

using namespace brisko;

EM_JS(char*, brisko_browser_language, (), {
    const l = (navigator.languages && navigator.languages[0]) || navigator.language || "";
    return stringToNewUTF8(l);
});
EM_JS(int, brisko_browser_touch, (), {
    return (navigator.maxTouchPoints > 0 || (window.matchMedia && matchMedia("(pointer: coarse)").matches)) ? 1 : 0;
});
EM_JS(void, brisko_run_ended, (int code), {
    if (Module["briskoEnded"]) Module["briskoEnded"](code);
});
EM_JS(void, brisko_first_frame, (), {
    if (Module["briskoFirstFrame"]) Module["briskoFirstFrame"]();
});

struct WebRun {
    GameOptions options;
    std::unique_ptr<GameSession> session;
    std::unique_ptr<GameWindow> window;
    double startMs = 0;
    double lastMs = 0;
    double simulatedMs = 0;  // inside the world's frames (headless runs)
    int frames = 0;
};
WebRun* g_run = nullptr;

void Finish() {
    emscripten_cancel_main_loop();
    const double seconds = (emscripten_get_now() - g_run->startMs) / 1000.0;
    // The figures the benchmarks read: frames drawn, or (headless) the simulation's cost.
    if (g_run->window) {
        Log::Info("Drew {0} frames in {1} s: {2} frames per second", g_run->frames, seconds,
                  seconds > 0 ? g_run->frames / seconds : 0.0);
    } else {
        Log::Info("Simulated {0} frames in {1} ms: {2} ms a frame", g_run->frames, g_run->simulatedMs,
                  g_run->frames ? g_run->simulatedMs / g_run->frames : 0.0);
    }
    const int code = g_run->session->End();
    g_run->window.reset();
    std::printf("brisko: the run ended with code %d after %d frames\n", code, g_run->frames);
    std::fflush(stdout);
    brisko_run_ended(code);
}

void Tick();

// A headless counted run steps many frames in one call: the browser's clock is too coarse
// to time one short frame, and nothing needs to be shown in between.
void HeadlessTicks() {
    const double began = emscripten_get_now();
    const int batch = 250;
    for (int i = 0; i < batch && g_run->session; ++i) {
        WebRun& run = *g_run;
        run.session->world().Frame(1.0 / 60.0);
        run.session->AfterFrame();
        ++run.frames;
        if ((run.options.frames && run.frames >= *run.options.frames) || run.session->Finished()) {
            run.simulatedMs += emscripten_get_now() - began;
            return Finish();
        }
    }
    g_run->simulatedMs += emscripten_get_now() - began;
}

void Tick() {
    WebRun& run = *g_run;
    if (!run.window && run.options.frames && !run.options.seconds) return HeadlessTicks();
    const double now = emscripten_get_now();
    // Counted frames are exact steps; otherwise the game follows the real clock, so it
    // moves at the same speed at any display rate.
    const double dt = run.options.frames ? 1.0 / 60.0 : (now - run.lastMs) / 1000.0;
    run.lastMs = now;
    run.session->world().Frame(dt);
    run.simulatedMs += emscripten_get_now() - now;
    run.session->AfterFrame();
    if (++run.frames == 1) brisko_first_frame();
    const bool counted = run.options.frames && run.frames >= *run.options.frames;
    const bool timed = run.options.seconds && (now - run.startMs) / 1000.0 >= *run.options.seconds;
    const bool finished = run.session->Finished() && (!run.options.dumpState.empty() || !run.window);
    if (counted || timed || finished || (run.window && run.window->window().closeRequested())) Finish();
}

}  // namespace

// The page (or a test) asks for the state now, as one console line, without ending the run.
extern "C" EMSCRIPTEN_KEEPALIVE void brisko_dump_state() {
    if (!g_run || !g_run->session) return;
    std::printf("brisko-state: %s\n", DumpState(g_run->session->world()).dump().c_str());
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    // The browser's console is read by people too: lines without their mark-up.
    Log::SetLogger(std::make_shared<PlainTextLogger>(std::make_shared<ConsoleLogger>()));
    GameOptions options;
    std::string error;
    if (!ParseGameOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "brisko: %s\n", error.c_str());
        brisko_run_ended(2);
        return 2;
    }
    if (options.server || options.host || options.mapPicture) {
        std::fprintf(stderr, "brisko: a browser page plays as a client only (no server, host or map runs)\n");
        brisko_run_ended(2);
        return 2;
    }
    if (char* language = brisko_browser_language()) {
        Application::SetSystemLanguage(language);
        std::free(language);
    }
    if (brisko_browser_touch()) Application::SetTouchScreen(true);
    UsePagePortal();

    g_run = new WebRun();
    g_run->options = options;
    g_run->session = std::make_unique<GameSession>(options);
    if (!g_run->session->Begin()) {
        brisko_run_ended(g_run->session->exitCode());
        return g_run->session->exitCode();
    }
    // Headless: the world without a window (the simulation benchmark).
    if (!options.headless) {
        double cssW = 1280, cssH = 720;
        emscripten_get_element_css_size("#canvas", &cssW, &cssH);
        g_run->window = GameWindow::Open(g_run->session->world(), static_cast<int>(cssW), static_cast<int>(cssH), true);
        if (!g_run->window) {
            brisko_run_ended(1);
            return 1;
        }
    }
    g_run->startMs = g_run->lastMs = emscripten_get_now() - 1000.0 / 60.0;
    // The runtime stays alive after main returns; the browser calls Tick each display frame,
    // or, for a counted run, as fast as it can.
    emscripten_set_main_loop(Tick, 0, 0);
    if (options.frames && !options.seconds) emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    return 0;
}
