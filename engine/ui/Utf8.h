// UTF-8 helpers for text widgets: validation, code point counts and cuts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisko::utf8 {

/// The text with every ill-formed sequence (stray continuation bytes, overlong forms,
/// surrogates, values above U+10FFFF, cut-off sequences) replaced by U+FFFD.
std::string Sanitize(std::string_view text);
/// Code points of well-formed text.
std::vector<char32_t> Decode(std::string_view valid);
void Append(std::string& out, char32_t cp);
size_t CodePointCount(std::string_view valid);
/// Bytes taken by the first n code points of well-formed text (all of it when shorter).
size_t PrefixBytes(std::string_view valid, size_t n);
/// Byte offset where the last code point of well-formed text starts (0 when empty).
size_t LastCodePointStart(std::string_view valid);

}  // namespace brisko::utf8
