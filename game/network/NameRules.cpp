/*
 * Cleans a name by decoding it to code points, dropping tags and control characters, trimming,
 * cutting and encoding it again, until a pass changes nothing. Working on code points keeps the
 * cut from splitting a UTF-8 sequence.
 */
#include "game/network/NameRules.h"

#include <cstdint>
#include <vector>

namespace brisko {

namespace {

// Splits valid UTF-8 into code points; invalid bytes are dropped.
std::vector<uint32_t> Decode(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte
        // gives 0 and is skipped.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            ++i;
            continue;
        }
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 2) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point for each length, indexed by n. It refuses overlong forms: C0 BC
        // would decode to 0x3C, a hidden '<'.
        const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // Moves on one byte, not n, so that a valid character right after a bad lead byte is
            // kept.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

void Encode(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029; }
bool IsSpace(uint32_t cp) { return cp == ' ' || cp == 0xA0 || cp == 0x3000; }

std::string CleanOnce(const std::string& name) {
    std::vector<uint32_t> cps = Decode(name);
    // Mark-up tags go whole: "<color=red>", "</b>", "<size=150>".
    std::vector<uint32_t> kept;
    for (size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == '<') {
            // At most 64 code points may stand between the brackets. A '<' that meets another '<'
            // or no '>' stays as text, as in "a < b".
            size_t j = i + 1;
            while (j < cps.size() && j - i <= 64 && cps[j] != '>' && cps[j] != '<') ++j;
            if (j < cps.size() && cps[j] == '>') {
                i = j;
                continue;
            }
        }
        if (!IsControl(cps[i])) kept.push_back(cps[i]);
    }
    size_t b = 0, e = kept.size();
    while (b < e && IsSpace(kept[b])) ++b;
    while (e > b && IsSpace(kept[e - 1])) --e;
    // Cut after trimming, so leading spaces do not use up the limit; the cut may expose a space at
    // the end, hence the second trim.
    if (e - b > NameRules::kMaxCodePoints) e = b + NameRules::kMaxCodePoints;
    while (e > b && IsSpace(kept[e - 1])) --e;
    std::string out;
    for (size_t i = b; i < e; ++i) Encode(kept[i], out);
    return out;
}

}  // namespace

std::string NameRules::Clean(const std::string& name) {
    // Removing one tag can join the pieces of another ("<<b>b>"): clean until nothing
    // changes. Every pass that changes the text shortens it, so this ends.
    std::string current = name;
    // "<<b>b>" gives "<b>", then "", and a third pass confirms it.
    for (;;) {
        std::string next = CleanOnce(current);
        if (next == current) return current;
        current = std::move(next);
    }
}

}  // namespace brisko
