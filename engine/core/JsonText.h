// JSON text from a file or a peer, parsed with a bound on how deeply it nests.
//
// The parser itself keeps its own stack, but writing a value back as text, copying it or
// comparing it recurses once per level: a document of 100,000 nested arrays parses and
// then overflows the stack on its first dump. Everything the game reads from disk or the
// network goes through ParseJson, so such a document is refused like any other bad text.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

namespace brisko {

/// Deeper than any document the game writes or ships (scenes nest about 16 levels).
inline constexpr std::size_t kMaxJsonDepth = 256;

namespace detail {

/// nlohmann's own document builder, stopped at the first array or object past the bound.
template <class Json>
class BoundedJsonBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    BoundedJsonBuilder(Json& out, std::size_t maxDepth) : Base(out, false), _maxDepth(maxDepth) {}
    bool start_object(std::size_t n) { return Enter() && Base::start_object(n); }
    bool start_array(std::size_t n) { return Enter() && Base::start_array(n); }
    bool end_object() {
        --_depth;
        return Base::end_object();
    }
    bool end_array() {
        --_depth;
        return Base::end_array();
    }
    bool tooDeep = false;

private:
    bool Enter() {
        if (++_depth <= _maxDepth) return true;
        tooDeep = true;
        return false;
    }
    std::size_t _maxDepth;
    std::size_t _depth = 0;
};

}  // namespace detail

/// Parses `input` (text, a string view or a stream) as the nlohmann::json type asked for.
/// Bad text and text nested deeper than `maxDepth` give a discarded value (is_discarded());
/// `tooDeep`, when given, tells the two apart. Never throws.
template <class Json = nlohmann::json, class Input>
Json ParseJson(Input&& input, std::size_t maxDepth = kMaxJsonDepth, bool* tooDeep = nullptr) {
    Json out;
    detail::BoundedJsonBuilder<Json> builder(out, maxDepth);
    bool ok = false;
    try {
        ok = Json::sax_parse(std::forward<Input>(input), &builder) && !builder.is_errored();
    } catch (const std::exception&) {
        ok = false;
    }
    if (tooDeep) *tooDeep = builder.tooDeep;
    if (!ok) out = Json(nlohmann::json::value_t::discarded);
    return out;
}

}  // namespace brisko
