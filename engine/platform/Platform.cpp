/*
 * Keeps the process-wide platform settings and the shared pointer and keyboard state. The runtime
 * kind decides how OpenURL acts: a link that passes IsOpenableUrl is only logged in headless and
 * server runs, while a desktop run opens a browser tab or starts xdg-open, depending on the build.
 * PlatformInput::Get hands out one shared instance; BeginFrame must clear it before the frame's
 * events are written, or old presses and text would count again.
 */
#include "engine/platform/Platform.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// A new tab, with no way back into this page from it.
EM_JS(void, brisko_open_tab, (const char* url), { window.open(UTF8ToString(url), "_blank", "noopener,noreferrer"); });
#endif
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"

extern char** environ;

namespace brisko {

namespace {
// Starts as Headless, so until SetRuntimeKind(Desktop) is called OpenURL logs links instead of
// opening them.
std::atomic<RuntimeKind> g_kind{RuntimeKind::Headless};
}

const char* ToString(RuntimeKind kind) {
    switch (kind) {
        case RuntimeKind::Desktop: return "desktop";
        case RuntimeKind::Headless: return "headless";
        case RuntimeKind::Server: return "server";
    }
    return "headless";
}

Event<bool>& Application::focusChanged() {
    static Event<bool> event;
    return event;
}

RuntimeKind Application::runtimeKind() { return g_kind.load(); }
void Application::SetRuntimeKind(RuntimeKind kind) { g_kind = kind; }

namespace {
std::atomic<bool> g_touchScreen{false};
std::atomic<bool> g_mouseAsFinger{false};
}  // namespace

bool Application::touchScreen() { return g_touchScreen.load(); }
void Application::SetTouchScreen(bool present) { g_touchScreen = present; }
bool Application::mouseAsFinger() { return g_mouseAsFinger.load(); }
void Application::SetMouseAsFinger(bool on) { g_mouseAsFinger = on; }
std::filesystem::path Application::PersistentDataPath() { return brisko::PersistentDataPath(); }

bool Application::IsOpenableUrl(const std::string& url) {
    auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
    if (!starts("https://") && !starts("http://")) return false;
    if (url.size() > 4096) return false;
    // Read as unsigned, so UTF-8 bytes from 0x80 up pass; as negative chars they would count as
    // below 0x20.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f || c == ' ') return false;
    return true;
}

namespace {
std::string g_systemLanguage;
}  // namespace

const std::string& Application::systemLanguage() { return g_systemLanguage; }
void Application::SetSystemLanguage(std::string language) { g_systemLanguage = std::move(language); }

bool Application::OpenURL(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("Refused to open the link {0}", url);
        return false;
    }
    if (IsHeadless()) {
        Log::Info("Open link (headless, not opened): {0}", url);
        return true;
    }
#ifdef __EMSCRIPTEN__
    brisko_open_tab(url.c_str());
    return true;
#else
    // The launcher returns at once; finished launchers are reaped on the next call.
    static std::mutex mu;
    static std::vector<pid_t> launched;
    std::lock_guard lock(mu);
    // waitpid gives 0 while a launcher still runs; its pid (now reaped) or -1 both drop it from
    // the list.
    std::erase_if(launched, [](pid_t p) { return ::waitpid(p, nullptr, WNOHANG) != 0; });
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char prog[] = "xdg-open";
    std::string arg = url;
    char* argv[] = {prog, arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so rc, not errno, goes to strerror.
    int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::Error("Cannot start xdg-open for {0}: {1}", url, std::strerror(rc));
        return false;
    }
    launched.push_back(pid);
    return true;
#endif
}

// Held buttons and the pointer position carry over. A lifted touch goes only here, so readers can
// see its down == false until the next frame begins.
void PlatformInput::BeginFrame() {
    mouseDelta = {};
    scroll = 0;
    for (int i = 0; i < 3; ++i) mousePressedThisFrame[i] = mouseReleasedThisFrame[i] = false;
    std::erase_if(touches, [](const TouchPoint& t) { return !t.down; });
    textThisFrame.clear();
    backspaceThisFrame = enterThisFrame = false;
    backspaceRepeats = 0;
}

PlatformInput& PlatformInput::Get() {
    static PlatformInput input;
    return input;
}

}  // namespace brisko
