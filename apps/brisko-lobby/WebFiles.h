// The built web page served beside the API (`--web DIR`): files under DIR at `/`, with
// their types, pre-compressed copies where the browser takes them, and ETags from the
// content's hash. Paths never leave DIR.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace brisko::lobby {

/// The Content-Type a file's name asks for (application/octet-stream when unknown).
std::string WebContentType(std::string_view name);
/// True when a name holds a content hash, `NAME.HASH.EXT` with HASH 16 to 64 lowercase hex
/// digits: such a file never changes under its name and may be cached for good.
bool WebNameHasContentHash(std::string_view name);
/// The quality an Accept-Encoding header gives `coding` (0 = not accepted).
double AcceptedEncodingQuality(std::string_view header, std::string_view coding);

class WebFiles {
public:
    /// Checks that `dir` is a folder holding index.html; null with a reason otherwise.
    /// `maxStreams` bounds the large files sent at one time.
    static std::unique_ptr<WebFiles> Open(const std::filesystem::path& dir, int maxStreams, std::string* error);

    const std::filesystem::path& root() const { return _root; }
    /// Answers a request for a path that is not an API route.
    void Answer(const httplib::Request& req, httplib::Response& res);

private:
    WebFiles(std::filesystem::path root, int maxStreams) : _root(std::move(root)), _maxStreams(maxStreams) {}
    struct Tag {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        int64_t mtimeNs = 0;
        std::string etag;
    };
    std::string ETagFor(const std::string& key, int fd);

    std::filesystem::path _root;
    int _maxStreams;
    std::atomic<int> _streams{0};
    std::mutex _tagsMutex;
    std::map<std::string, Tag> _tags;  // by path below the root; an entry per file served
};

}  // namespace brisko::lobby
