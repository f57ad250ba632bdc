#include "apps/brisko-lobby/WebFiles.h"

#include <fcntl.h>
#include <httplib.h>
#include <linux/openat2.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

namespace brisko::lobby {

namespace {

constexpr size_t kChunk = 64 * 1024;          // read and sent at a time: a stream's whole buffer
constexpr off_t kLargeFile = 1024 * 1024;     // larger bodies count against the stream cap
constexpr auto kStreamDeadline = std::chrono::seconds(120);  // a reader this slow is cut off
constexpr size_t kMaxTags = 4096;

/// A descriptor closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    explicit operator bool() const { return fd >= 0; }
};

int64_t MtimeNs(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

/// Opens `rel` below the folder `dir` never resolving outside it, through ".." or a symlink.
/// O_NONBLOCK: opening a FIFO must not hang the thread; regular files ignore it.
Fd OpenBeneath(int dir, const std::filesystem::path& root, const std::string& rel) {
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, dir, rel.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return Fd(static_cast<int>(fd));
    // Kernels (or sandboxes) without openat2: resolve the whole path and check it by prefix.
    char resolved[PATH_MAX];
    const auto full = root / rel;
    if (!::realpath(full.c_str(), resolved)) return Fd();
    std::string r = resolved, base = root.string();
    if (r != base && r.compare(0, base.size() + 1, base + "/") != 0) return Fd();
    return Fd(::open(resolved, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
}

void Fail(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    res.set_content(nlohmann::json{{"error", reason}}.dump(), "application/json");
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

template <typename F>
void ForEachListItem(std::string_view list, F f) {
    while (!list.empty()) {
        size_t comma = list.find(',');
        f(Trim(list.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

/// A path as it goes in a Location header: anything but unreserved characters and "/" as %XX.
std::string EncodePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') out += static_cast<char>(c);
        else out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

bool MatchesETag(std::string_view ifNoneMatch, const std::string& etag) {
    bool hit = false;
    ForEachListItem(ifNoneMatch, [&](std::string_view item) {
        if (item.substr(0, 2) == "W/") item.remove_prefix(2);  // If-None-Match compares weakly
        if (item == "*" || item == etag) hit = true;
    });
    return hit;
}

}  // namespace

std::string WebContentType(std::string_view name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"}, {"mjs", "text/javascript; charset=utf-8"},
        {"wasm", "application/wasm"},          {"json", "application/json"},
        {"map", "application/json"},           {"css", "text/css; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},  {"png", "image/png"},
        {"jpg", "image/jpeg"},                 {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},                {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},               {"woff2", "font/woff2"},
        {"data", "application/octet-stream"},
    };
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        auto ext = name.substr(dot + 1);
        for (auto& [e, type] : kTypes)
            if (EqualsNoCase(ext, e)) return type;
    }
    return "application/octet-stream";
}

bool WebNameHasContentHash(std::string_view name) {
    // NAME.HASH.EXT: a middle part of the name, between two dots.
    size_t first = name.find('.'), last = name.rfind('.');
    if (first == std::string_view::npos || first == 0 || first == last) return false;
    auto middle = name.substr(first + 1, last - first - 1);
    bool found = false;
    while (!found) {
        size_t dot = middle.find('.');
        auto part = middle.substr(0, dot);
        found = part.size() >= 16 && part.size() <= 64 &&
                part.find_first_not_of("0123456789abcdef") == std::string_view::npos;
        if (dot == std::string_view::npos) break;
        middle.remove_prefix(dot + 1);
    }
    return found;
}

double AcceptedEncodingQuality(std::string_view header, std::string_view coding) {
    double exact = -1, star = -1;
    ForEachListItem(header, [&](std::string_view item) {
        size_t semi = item.find(';');
        auto token = Trim(item.substr(0, semi));
        double q = 1;
        if (semi != std::string_view::npos) {
            auto param = Trim(item.substr(semi + 1));
            if (param.size() > 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
                std::string text(param.substr(2));
                char* end = nullptr;
                q = std::strtod(text.c_str(), &end);
                if (end == text.c_str() || !(q >= 0 && q <= 1)) q = 0;
            }
        }
        if (EqualsNoCase(token, coding) || (coding == "gzip" && EqualsNoCase(token, "x-gzip"))) exact = std::max(exact, q);
        else if (token == "*") star = q;
    });
    return exact >= 0 ? exact : std::max(star, 0.0);
}

std::unique_ptr<WebFiles> WebFiles::Open(const std::filesystem::path& dir, int maxStreams, std::string* error) {
    std::error_code ec;
    auto root = std::filesystem::canonical(dir, ec);
    if (ec || !std::filesystem::is_directory(root, ec)) {
        *error = "--web " + dir.string() + ": no such folder";
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(root / "index.html", ec)) {
        *error = "--web " + dir.string() + ": the folder has no index.html (is the web build there?)";
        return nullptr;
    }
    return std::unique_ptr<WebFiles>(new WebFiles(root, maxStreams));
}

std::string WebFiles::ETagFor(const std::string& key, int fd) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) return "";
    {
        std::lock_guard lock(_tagsMutex);
        auto it = _tags.find(key);
        if (it != _tags.end() && it->second.dev == before.st_dev && it->second.ino == before.st_ino &&
            it->second.size == before.st_size && it->second.mtimeNs == MtimeNs(before))
            return it->second.etag;
    }
    // Hashed outside the lock, a chunk at a time: a big file holds no other request up.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return "";
    std::vector<char> buffer(kChunk);
    off_t at = 0;
    while (true) {
        ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "";
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
        at += n;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest.data(), &len);
    static const char* hex = "0123456789abcdef";
    std::string etag = "\"";
    for (unsigned i = 0; i < 16 && i < len; ++i) {
        etag += hex[digest[i] >> 4];
        etag += hex[digest[i] & 15];
    }
    etag += '"';
    struct stat after {};
    // A file changed while it was read gets its tag but is not remembered.
    if (::fstat(fd, &after) == 0 && after.st_size == before.st_size && MtimeNs(after) == MtimeNs(before) &&
        at == before.st_size) {
        std::lock_guard lock(_tagsMutex);
        if (_tags.size() >= kMaxTags) _tags.clear();
        _tags[key] = Tag{before.st_dev, before.st_ino, before.st_size, MtimeNs(before), etag};
    }
    return etag;
}

void WebFiles::Answer(const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    if (req.method != "GET" && req.method != "HEAD") {
        res.set_header("Allow", "GET, HEAD");
        return Fail(res, 405, "the page's files take GET and HEAD only");
    }
    // The path arrives decoded: "%2e%2e" is "..", "%2f" is "/" and "%00" a NUL by now.
    // Hidden names (".", "..", ".git") are never served.
    std::string rel;
    const std::string& path = req.path;
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos ||
        path.find('\\') != std::string::npos)
        return Fail(res, 404, "no such file");
    for (size_t at = 1; at <= path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string_view part(path.data() + at, slash - at);
        if (!part.empty()) {
            if (part[0] == '.') return Fail(res, 404, "no such file");
            if (!rel.empty()) rel += '/';
            rel += part;
        }
        at = slash + 1;
    }

    Fd dir(::open(_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return Fail(res, 500, "the page's folder is gone");
    Fd file = OpenBeneath(dir.fd, _root, rel.empty() ? "." : rel);
    struct stat st {};
    if (!file || ::fstat(file.fd, &st) != 0) return Fail(res, 404, "no such file");
    if (S_ISDIR(st.st_mode)) {
        if (!rel.empty() && path.back() != '/') {
            // Relative links in the folder's index.html need the slash; the target is built
            // from the checked parts, so it can only name this host.
            size_t q = req.target.find('?');
            std::string query = q == std::string::npos ? "" : req.target.substr(q);
            if (query.find_first_of("\r\n") != std::string::npos) query.clear();
            res.set_redirect(EncodePath("/" + rel + "/") + query, 301);
            return;
        }
        rel = rel.empty() ? "index.html" : rel + "/index.html";
        file = OpenBeneath(dir.fd, _root, rel);
        if (!file || ::fstat(file.fd, &st) != 0) return Fail(res, 404, "no such file");
    }
    if (!S_ISREG(st.st_mode)) return Fail(res, 404, "no such file");

    const std::string name = rel.substr(rel.rfind('/') + 1);
    const std::string type = WebContentType(name);

    // A pre-compressed copy beside the file, when the browser takes it and it is not older
    // than the file (a stale copy is never sent for a newer file).
    static const std::pair<const char*, const char*> kCodings[] = {{"br", ".br"}, {"gzip", ".gz"}};
    const std::string accept = req.get_header_value("Accept-Encoding");
    bool vary = false;
    double bestQuality = 0;
    std::string coding, key = rel;
    const int64_t fileMtime = MtimeNs(st);
    for (auto& [c, suffix] : kCodings) {
        Fd copy = OpenBeneath(dir.fd, _root, rel + suffix);
        struct stat cst {};
        if (!copy || ::fstat(copy.fd, &cst) != 0 || !S_ISREG(cst.st_mode) || MtimeNs(cst) < fileMtime) continue;
        vary = true;
        double q = AcceptedEncodingQuality(accept, c);
        if (q > bestQuality) {
            bestQuality = q;
            coding = c;
            key = rel + suffix;
            file = std::move(copy);
            st = cst;
        }
    }
    const std::string etag = ETagFor(key, file.fd);
    if (!etag.empty()) res.set_header("ETag", etag);
    res.set_header("Cache-Control", WebNameHasContentHash(name) ? "public, max-age=31536000, immutable" : "no-cache");
    if (vary) res.set_header("Vary", "Accept-Encoding");
    if (!coding.empty()) res.set_header("Content-Encoding", coding);
    if (!etag.empty() && MatchesETag(req.get_header_value("If-None-Match"), etag)) {
        res.status = 304;
        return;
    }
    if (st.st_size == 0) {
        res.set_content("", 0, type);
        return;
    }

    // Streamed from the open descriptor a chunk at a time, so a big file costs one buffer;
    // the number of big bodies in flight is capped so slow readers leave threads for the API.
    const bool large = st.st_size > kLargeFile && req.method != "HEAD";
    if (large && _streams.fetch_add(1) >= _maxStreams) {
        _streams.fetch_sub(1);
        res.set_header("Retry-After", "1");
        return Fail(res, 503, "too many large files are being sent; try again in a moment");
    }
    // The slot is given back when the last copy of the provider goes (the library may copy
    // a response, so a release hook could run more than once).
    struct Stream {
        Fd fd;
        std::chrono::steady_clock::time_point deadline;
        std::atomic<int>* slots = nullptr;
        std::vector<char> buffer;
        ~Stream() {
            if (slots) slots->fetch_sub(1);
        }
    };
    auto stream = std::make_shared<Stream>();
    stream->fd = std::move(file);
    stream->deadline = std::chrono::steady_clock::now() + kStreamDeadline;
    if (large) stream->slots = &_streams;
    res.set_content_provider(static_cast<size_t>(st.st_size), type,
                             [stream](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (std::chrono::steady_clock::now() > stream->deadline) return false;
                                 if (stream->buffer.empty()) stream->buffer.resize(kChunk);
                                 size_t want = std::min(length, stream->buffer.size());
                                 ssize_t n = ::pread(stream->fd.fd, stream->buffer.data(), want, static_cast<off_t>(offset));
                                 if (n <= 0) return false;  // the file shrank under us: end the connection
                                 return sink.write(stream->buffer.data(), static_cast<size_t>(n));
                             });
}

}  // namespace brisko::lobby
