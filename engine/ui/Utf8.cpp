/*
 * Checks, decodes, encodes and measures UTF-8 text. SequenceAt is the single judge of what is well
 * formed; Sanitize and Decode step through text with it. The counting and cutting functions only
 * look for bytes that are not continuation bytes, so they need well-formed input, such as the
 * output of Sanitize.
 */
#include "engine/ui/Utf8.h"

namespace brisko::utf8 {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

/// Length of the well-formed sequence at s[i], or 0 when it is ill-formed; cp gets its value.
size_t SequenceAt(std::string_view s, size_t i, char32_t& cp) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop so that a sequence cut off by the end of the text is never read past
    // it. The index i must be below s.size().
    if (s.size() - i < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if (!IsContinuation(b)) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

// Picks the length by size alone and does not check for surrogates or values above 0x10FFFF.
// U+0416 becomes D0 96.
void Append(std::string& out, char32_t cp) {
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

std::string Sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        size_t len = SequenceAt(text, i, cp);
        if (len == 0) {
            Append(out, 0xFFFD);
            // Skipping one byte rescans the rest, so E2 82 41 becomes two U+FFFD and then "A". The
            // output can be longer than the input.
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::vector<char32_t> Decode(std::string_view valid) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < valid.size();) {
        char32_t cp = 0xFFFD;
        size_t len = SequenceAt(valid, i, cp);
        out.push_back(len ? cp : 0xFFFD);
        i += len ? len : 1;
    }
    return out;
}

size_t CodePointCount(std::string_view valid) {
    size_t n = 0;
    for (char c : valid) n += !IsContinuation(static_cast<unsigned char>(c));
    return n;
}

// Returns the start of code point n, counted from 0. For "aЖb" and n = 2 that is byte 3, since Ж
// takes two bytes.
size_t PrefixBytes(std::string_view valid, size_t n) {
    size_t seen = 0;
    for (size_t i = 0; i < valid.size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>(valid[i]))) continue;
        if (seen == n) return i;
        ++seen;
    }
    return valid.size();
}

size_t LastCodePointStart(std::string_view valid) {
    if (valid.empty()) return 0;
    size_t i = valid.size() - 1;
    while (i > 0 && IsContinuation(static_cast<unsigned char>(valid[i]))) --i;
    return i;
}

}  // namespace brisko::utf8
