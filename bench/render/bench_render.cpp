// Frames per second and peak memory of the demo scene, and of the sea level with its wave
// shader, in a 1280x720 window under Xvfb with Mesa's software renderer, over 300 frames.
// Runs the game program as a child and reads the figures it logs at the end of a timed run.
//
//   build/bench/render/bench_render        prints demo_fps, demo_peak_rss_mb, sea_fps, sea_peak_rss_mb
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

struct Figures {
    bool ok = false;
    double fps = 0, peakMb = 0;
    std::string output;
};

Figures RunScene(const char* scene, int frames) {
    Figures f;
    auto dir = std::filesystem::temp_directory_path() / ("brisko-bench-render-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto log = dir / "run.log";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("BRISKO_DATA_DIR", dir.c_str(), 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        FILE* out = std::fopen(log.c_str(), "w");
        if (out) {
            ::dup2(::fileno(out), 1);
            ::dup2(::fileno(out), 2);
        }
        std::string n = std::to_string(frames);
        execl("/usr/bin/xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x720x24", BRISKO_PROGRAM, "--scene", scene,
              "--frames", n.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    f.output = ss.str();
    std::filesystem::remove_all(dir);
    std::smatch m;
    static const std::regex line(R"(Drew (\d+) frames in ([0-9.e+-]+) s: ([0-9.e+-]+) frames per second; peak memory ([0-9.e+-]+) MB)");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::regex_search(f.output, m, line)) {
        f.fps = std::stod(m[3]);
        f.peakMb = std::stod(m[4]);
        f.ok = true;
    }
    return f;
}

void BM_DemoSceneSoftwareGl(benchmark::State& state) {
    Figures f;
    for (auto _ : state) f = RunScene("demo", 300);
    if (!f.ok) {
        state.SkipWithError(("the demo run failed:\n" + f.output).c_str());
        return;
    }
    state.counters["demo_fps"] = f.fps;
    state.counters["demo_peak_rss_mb"] = f.peakMb;
    std::printf("demo_fps: %.1f\ndemo_peak_rss_mb: %.1f\n", f.fps, f.peakMb);
}
BENCHMARK(BM_DemoSceneSoftwareGl)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SeaSceneSoftwareGl(benchmark::State& state) {
    Figures f;
    for (auto _ : state) f = RunScene("sea", 300);
    if (!f.ok) {
        state.SkipWithError(("the sea run failed:\n" + f.output).c_str());
        return;
    }
    state.counters["sea_fps"] = f.fps;
    state.counters["sea_peak_rss_mb"] = f.peakMb;
    std::printf("sea_fps: %.1f\nsea_peak_rss_mb: %.1f\n", f.fps, f.peakMb);
}
BENCHMARK(BM_SeaSceneSoftwareGl)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
