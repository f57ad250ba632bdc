// The widgets' font: which file, and which code points are loaded from it. A code point
// outside these ranges is drawn as "?", so every text the game itself shows must keep to
// them (a test walks the game's texts against them and the font file).
#pragma once

#include <cstdint>
#include <string>

namespace brisko {

struct UiFont {
    static constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    /// Pairs of first and last code point, ended by 0 (the form the glyph atlas takes):
    /// Basic Latin and Latin-1, Latin Extended-A, Cyrillic with its supplements, and
    /// General Punctuation (dashes, quotes, ellipsis).
    static constexpr uint16_t kRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x0400, 0x052F, 0x2000, 0x206F,
                                           0x2DE0, 0x2DFF, 0xA640, 0xA69F, 0};
    static bool InRanges(uint32_t codePoint) {
        for (int i = 0; kRanges[i] != 0; i += 2)
            if (codePoint >= kRanges[i] && codePoint <= kRanges[i + 1]) return true;
        return false;
    }
};

}  // namespace brisko
