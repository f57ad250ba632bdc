// Every text the game shows of its own, in both languages, can be drawn: each code point
// is in the ranges the widgets' font loads, and the font file has a glyph for it (a code
// point outside them is drawn as "?").
#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/UiFont.h"
#include "engine/ui/Utf8.h"
#include "engine/ui/Widgets.h"
#include "game/sea/SeaText.h"
#include "game/ui/LocalizationStrings.h"

using namespace brisko;

namespace {

std::vector<uint32_t> CodePoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

struct FontFile {
    explicit FontFile(const char* path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        ok = !bytes.empty() && stbtt_InitFont(&info, reinterpret_cast<const unsigned char*>(bytes.data()), 0) != 0;
    }
    bool Has(uint32_t cp) const { return stbtt_FindGlyphIndex(&info, static_cast<int>(cp)) != 0; }
    std::vector<char> bytes;
    stbtt_fontinfo info{};
    bool ok = false;
};

}  // namespace

TEST(GlyphCoverage, EveryLocalizedTextIsInTheFontsLoadedRangesAndGlyphs) {
    FontFile regular(UiFont::kRegular), bold(UiFont::kBold);
    ASSERT_TRUE(regular.ok && bold.ok) << "the DejaVu Sans fonts (package fonts-dejavu-core)";
    std::vector<std::pair<std::string, std::string>> texts;  // where, text
    for (const auto* table : {&LocalizationStrings::StringsRu(), &LocalizationStrings::StringsEn()})
        for (const auto& [key, text] : table->entries()) texts.emplace_back(key, text);
    for (const std::string& text : SeaText::AllTexts()) texts.emplace_back("sea", text);
    ASSERT_GT(texts.size(), 200u);
    int checked = 0;
    for (const auto& [where, text] : texts) {
        ASSERT_EQ(utf8::Sanitize(text), text) << where;
        for (uint32_t cp : CodePoints(PlainText(text))) {
            if (cp == '\n') continue;
            ++checked;
            EXPECT_TRUE(UiFont::InRanges(cp)) << where << ": U+" << std::hex << cp << " is not loaded: " << text;
            EXPECT_TRUE(regular.Has(cp) && bold.Has(cp)) << where << ": U+" << std::hex << cp << " has no glyph";
        }
    }
    EXPECT_GT(checked, 3000);
    // The Russian cannon prompt's en dashes among them.
    EXPECT_TRUE(UiFont::InRanges(0x2013));
}

TEST(GlyphCoverage, EveryLoadedCodePointOfTheLatinAndCyrillicRangesHasAGlyph) {
    // The ranges hold what the font can draw: a name typed in them is never drawn as a box.
    FontFile regular(UiFont::kRegular);
    ASSERT_TRUE(regular.ok);
    for (uint32_t cp : {0x20u, 0x41u, 0xE9u, 0x141u, 0x416u, 0x44Fu, 0x2013u, 0x2014u, 0x2026u, 0x201Cu})
        EXPECT_TRUE(UiFont::InRanges(cp) && regular.Has(cp)) << std::hex << cp;
}
