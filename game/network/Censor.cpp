/*
 * Masks filtered words in text with asterisks. The constructor compiles each filter entry as a
 * case-insensitive regular expression and skips unusable ones with a warning; CensorText then
 * applies the patterns in order, each working on the result of the one before. Text is brought to
 * valid UTF-8 before matching or trimming, so masking counts code points, not bytes.
 */
#include "game/network/Censor.h"

// Must come before the include, since pcre2.h uses it to map the generic function names to the
// 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "engine/core/Log.h"
#include "engine/ui/Utf8.h"

namespace brisko::Censored {

namespace {

// A hostile message must not make the server backtrack for long; a text that hits the
// limit keeps that entry's matches unmasked rather than stall the frame.
constexpr uint32_t kMatchLimit = 200000;

bool IsSpace(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

// Owns both PCRE2 handles and frees them once. It is held through shared_ptr because copying the
// struct itself would free them twice.
struct Censor::Pattern {
    std::string source;
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    ~Pattern() {
        if (context) pcre2_match_context_free(context);
        if (code) pcre2_code_free(code);
    }
};

Censor::Censor(const std::vector<std::string>& words) : CensoredWords(words) {
    for (const std::string& word : words) {
        if (word.empty()) {
            Log::Warning("Censor: empty filter entry skipped");
            continue;
        }
        if (utf8::Sanitize(word) != word) {
            Log::Warning("Censor: filter entry \"{0}\" is not valid UTF-8, skipped", utf8::Sanitize(word));
            continue;
        }
        int error = 0;
        PCRE2_SIZE offset = 0;
        // Entries are patterns, so a dot or star in one acts as an operator. UTF matches whole
        // code points, and UCP extends classes such as \w beyond ASCII.
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(word.data()), word.size(),
                                         PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &error, &offset, nullptr);
        if (!code) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(error, message, sizeof message);
            Log::Warning("Censor: filter entry \"{0}\" skipped: {1} at {2}", word,
                         reinterpret_cast<const char*>(message), static_cast<int>(offset));
            continue;
        }
        auto p = std::make_shared<Pattern>();
        p->source = word;
        p->code = code;
        p->context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(p->context, kMatchLimit);
        _patterns.push_back(std::move(p));
    }
}

std::string Censor::CensorText(const std::string& text) const {
    // Blank text is returned exactly as it came, without the UTF-8 clean-up below.
    if (IsNullOrWhiteSpace(text)) return text;
    // Peer text may be broken UTF-8; the matcher only reads well-formed text.
    std::string subject = utf8::Sanitize(text);
    for (const auto& p : _patterns) {
        pcre2_match_data* md = pcre2_match_data_create_from_pattern(p->code, nullptr);
        const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
        const size_t len = subject.size();
        std::string out;
        size_t copied = 0, start = 0;
        bool failed = false;
        while (start <= len) {
            // The UTF check can be skipped because subject is sanitised, and later passes build it
            // from whole code points and asterisks.
            const int rc = pcre2_match(p->code, s, len, start, PCRE2_NO_UTF_CHECK, md, p->context);
            if (rc == PCRE2_ERROR_NOMATCH) break;
            if (rc < 0) {
                Log::Warning("Censor: filter entry \"{0}\" gave up on a text ({1})", p->source, rc);
                failed = true;
                break;
            }
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            size_t from = ov[0], to = ov[1];
            if (to < from) to = from;  // \K can report a start after the end
            out.append(subject, copied, from - copied);
            // One asterisk per code point: a matched two-byte letter becomes one asterisk. For the
            // entry "bad" and the text "a BAD day", out is "a ***" and copied is 5 here.
            out.append(utf8::CodePointCount(std::string_view(subject).substr(from, to - from)), '*');
            copied = to;
            if (to == from) {
                // An empty match masks nothing: keep the next code point and look past it.
                if (from >= len) break;
                // Stepping by a whole code point keeps start on a character boundary and
                // guarantees progress after an empty match.
                const size_t next = from + utf8::PrefixBytes(std::string_view(subject).substr(from), 1);
                out.append(subject, from, next - from);
                copied = start = next;
            } else {
                start = to;
            }
        }
        pcre2_match_data_free(md);
        // Drops the partly built out, so subject keeps the masking of earlier entries and the next
        // entry still runs.
        if (failed) continue;
        // Adds the text after the last match; with no match at all, copied is 0 and the whole
        // subject is carried over.
        if (copied < len) out.append(subject, copied, std::string::npos);
        subject = std::move(out);
    }
    return subject;
}

// Empty text has no code point to fail the test, so it counts as blank.
bool IsNullOrWhiteSpace(const std::string& text) {
    for (char32_t c : utf8::Decode(utf8::Sanitize(text)))
        if (!IsSpace(c)) return false;
    return true;
}

// Works on decoded code points so that multi-byte spaces such as U+3000 are removed whole. Inner
// spaces stay, and text made of spaces alone gives an empty string.
std::string Trim(const std::string& text) {
    const std::string valid = utf8::Sanitize(text);
    std::vector<char32_t> cps = utf8::Decode(valid);
    size_t b = 0, e = cps.size();
    while (b < e && IsSpace(cps[b])) ++b;
    while (e > b && IsSpace(cps[e - 1])) --e;
    std::string out;
    for (size_t i = b; i < e; ++i) utf8::Append(out, cps[i]);
    return out;
}

}  // namespace brisko::Censored
