/*
 * These tests check how marked-up text becomes styled runs, how tags are stripped to plain text,
 * and how escaping makes foreign text show as typed. Most of them feed a string to ParseRichText
 * or PlainText and compare the whole result with an expected list or string. The escaping tests
 * send text through EscapeRichText first, then parse it alone and between styled text, to see that
 * neither side affects the other. The last two tests reach the same rules through a Text component
 * and through a logger that wraps another logger.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/ui/PlainTextLogger.h"
#include "engine/ui/Widgets.h"

using namespace brisko;

namespace {

// The defaults describe an unstyled run, so comparing with R("x") also demands that bold is off
// and that no colour or size is set.
TextRun R(std::string text, bool bold = false, std::optional<Color> color = {}, std::optional<int> size = {}) {
    TextRun r;
    r.text = std::move(text);
    r.bold = bold;
    r.color = color;
    r.size = size;
    return r;
}

// Renders runs for failure messages, naming only the styles that are set: R("big", false, {}, 40)
// gives [big s40], and an empty list gives an empty string.
std::string Describe(const std::vector<TextRun>& runs) {
    std::string out;
    for (auto& r : runs) {
        out += "[" + r.text + (r.bold ? " b" : "");
        if (r.color) out += " c(" + std::to_string(r.color->r) + "," + std::to_string(r.color->g) + "," +
                            std::to_string(r.color->b) + "," + std::to_string(r.color->a) + ")";
        if (r.size) out += " s" + std::to_string(*r.size);
        out += "]";
    }
    return out;
}

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kCyan{0, 1, 1, 1};

// The whole list is compared, so a row also fixes where runs split: neighbouring text of one style
// is expected as a single run, and empty input as no runs.
struct ParseCase {
    const char* input;
    std::vector<TextRun> runs;
};

}  // namespace

TEST(RichText, ParsesTheSubsetIntoRuns) {
    // Each pair of hex digits is one channel out of 255, so the 80 at the end of #FF000080 is 128
    // / 255 of alpha. A six-digit colour has no alpha pair and is expected to be opaque.
    const Color half{1, 0, 0, 128 / 255.0f};
    const Color hex{0x12 / 255.0f, 0xAB / 255.0f, 0xCD / 255.0f, 1};
    const std::vector<ParseCase> cases = {
        {"", {}},
        {"plain", {R("plain")}},
        {"<b>bold</b> not", {R("bold", true), R(" not")}},
        {"<color=red>r</color>", {R("r", false, kRed)}},
        {"<color=#12ABCD>x</color>", {R("x", false, hex)}},
        {"<color=#FF000080>x</color>", {R("x", false, half)}},
        {"<color=\"cyan\">q</color>", {R("q", false, kCyan)}},
        {"<size=40>big</size>small", {R("big", false, {}, 40), R("small")}},
        {"<b><color=red><size=10>all</size></color></b>", {R("all", true, kRed, 10)}},
        // Nesting: the innermost colour wins and closing returns to the outer one.
        {"<color=red>a<color=cyan>b</color>c</color>d",
         {R("a", false, kRed), R("b", false, kCyan), R("c", false, kRed), R("d")}},
        // Unclosed tags run to the end.
        {"<b>open", {R("open", true)}},
        {"<color=red>x<size=5>y", {R("x", false, kRed), R("y", false, kRed, 5)}},
        // Anything outside the subset shows as written.
        {"<i>it</i>", {R("<i>it</i>")}},
        {"a < b > c", {R("a < b > c")}},
        {"<color=nosuch>x</color>", {R("<color=nosuch>x</color>")}},
        {"<color=#12345>x", {R("<color=#12345>x")}},
        {"<size=0>x<size=-3>y<size=abc>z", {R("<size=0>x<size=-3>y<size=abc>z")}},
        {"<b", {R("<b")}},
        {"<<b>>", {R("<"), R(">", true)}},
        {"<color=<b>red>", {R("<color="), R("red>", true)}},
        // Closing tags with nothing open show as written.
        {"</b>x</color>", {R("</b>x</color>")}},
        // Tag names ignore letter case.
        {"<B>x</B>", {R("x", true)}},
        // <noparse> shows its content as written, to </noparse> or the end.
        {"<noparse><b>x</b></noparse>y", {R("<b>x</b>y")}},
        {"<b><noparse></b></noparse>still</b>no", {R("</b>still", true), R("no")}},
        {"<noparse><noparse></noparse>", {R("<noparse>")}},
        {"<noparse>open <b>", {R("open <b>")}},
        // Empty styled stretches leave no runs.
        {"<b></b><color=red></color>x", {R("x")}},
        // Cyrillic passes through untouched.
        {"<b>Привет</b>, мир", {R("Привет", true), R(", мир")}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after one fails.
    for (auto& c : cases) {
        auto runs = ParseRichText(c.input);
        EXPECT_EQ(runs, c.runs) << "input: " << c.input << "\n got: " << Describe(runs)
                                << "\nwant: " << Describe(c.runs);
    }
}

// What counts as a tag depends on context: a lone </b> stays because nothing is open, and the <b>
// inside <noparse> stays while the pair around it goes.
TEST(RichText, PlainTextDropsOnlyTheTagsThatTakeEffect) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"<b>a</b><color=red>b</color><size=3>c</size>", "abc"},
        {"<i>x</i>", "<i>x</i>"},
        {"</b>", "</b>"},
        {"<noparse><b></noparse>", "<b>"},
        {"<size=150>hello</size>", "hello"},
    };
    for (auto& [in, want] : cases) EXPECT_EQ(PlainText(in), want) << in;
}

TEST(RichText, NamedColours) {
    EXPECT_EQ(NamedColor("red"), kRed);
    EXPECT_EQ(NamedColor("cyan"), kCyan);
    EXPECT_EQ(NamedColor("White"), Color::white());
    // Only the name's presence is checked here, not its channel values.
    EXPECT_TRUE(NamedColor("orange").has_value());
    EXPECT_FALSE(NamedColor("").has_value());
    // Hex codes work inside a colour tag, but this lookup takes names only.
    EXPECT_FALSE(NamedColor("#FF0000").has_value());
}

// Escaped peer text, placed between styled game text, must show exactly as sent and leave
// the styles around it alone.
TEST(RichText, EscapedPeerTextShowsLiterallyAndLeaksNothing) {
    // The list mixes whole tags, stray closers and halves such as "b>" or "x</noparse", which
    // could join with the text beside them to form a tag.
    const std::vector<std::string> hostile = {
        "",
        "bob",
        "</color><b>x",
        "<noparse>",
        "</noparse>",
        "</NOPARSE><b>bold?",
        "<noparse></noparse><b>",
        "<b>unclosed",
        "<color=red>unclosed",
        "<size=999>",
        "</size></size></b>",
        "<",
        ">",
        "b>",
        "color=red>",
        "x</noparse",
        "</noparse</noparse>>",
        "<<</noparse>>>",
        "Вася <b>жирный</b>",
    };
    for (const auto& peer : hostile) {
        std::string escaped = EscapeRichText(peer);
        // Alone: the reader sees the text as written, in one unstyled run.
        EXPECT_EQ(PlainText(escaped), peer) << peer;
        for (auto& run : ParseRichText(escaped)) {
            EXPECT_FALSE(run.bold) << peer;
            EXPECT_FALSE(run.color) << peer;
            EXPECT_FALSE(run.size) << peer;
        }
        // Between game text: the game's colour holds over the peer text and ends where the
        // game closes it; what follows is unstyled.
        std::string line = "<color=red>[" + escaped + "]:</color> after";
        auto runs = ParseRichText(line);
        // ASSERT is needed because runs.back() below is undefined on an empty vector.
        ASSERT_FALSE(runs.empty()) << peer;
        // Coloured text is gathered across runs, so the check holds however many runs the parser
        // makes of that stretch.
        std::string coloured;
        for (auto& run : runs) {
            EXPECT_FALSE(run.bold) << peer;
            EXPECT_FALSE(run.size) << peer;
            if (run.color) {
                EXPECT_EQ(*run.color, kRed) << peer;
                coloured += run.text;
            }
        }
        EXPECT_EQ(coloured, "[" + peer + "]:") << peer;
        // If a peer's <noparse> took effect, it would swallow the game's </color> and the line
        // would not end in a separate plain run.
        EXPECT_EQ(runs.back().text, " after") << peer;
        EXPECT_FALSE(runs.back().color) << peer;
        // Right after a game '<', peer text cannot complete a tag.
        EXPECT_EQ(PlainText("<" + escaped + "x"), "<" + peer + "x") << peer;
    }
}

TEST(RichText, EscapeLeavesTextWithoutAngleBracketsAlone) {
    EXPECT_EQ(EscapeRichText("Player 1"), "Player 1");
    EXPECT_EQ(EscapeRichText("Игрок"), "Игрок");
}

TEST(RichText, EscapeHoldsForRandomTagSoup) {
    const std::vector<std::string> pieces = {"<", ">", "/", "b", "color=red", "size=3", "noparse", "NoParse",
                                             "</noparse>", "<noparse>", "x", "=", "\"", "#FF0000", "я"};
    // A fixed seed, with plain remainders instead of a library distribution, yields the same
    // strings on every run and platform.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        std::string peer;
        // Zero to eleven pieces, so empty text comes up too. Pieces such as "<", "/", "b" and ">"
        // can land in a row and spell a tag.
        int n = static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k) peer += pieces[rng() % pieces.size()];
        std::string escaped = EscapeRichText(peer);
        ASSERT_EQ(PlainText(escaped), peer) << peer;
        auto runs = ParseRichText("<b>" + escaped + "</b>tail");
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.back(), R("tail")) << peer;
        // Each run is compared with its own text in bold, so only the style is tested. Writing r +
        // 1 < size avoids subtracting from an unsigned size.
        for (size_t r = 0; r + 1 < runs.size(); ++r) EXPECT_EQ(runs[r], R(runs[r].text, true)) << peer;
    }
}

TEST(RichText, TextRunsFollowTheRichTextFlag) {
    World w;
    auto* text = w.CreateGameObject("label")->AddComponent<Text>();
    text->SetText("<b>x</b>");
    EXPECT_EQ(text->Runs(), (std::vector<TextRun>{R("x", true)}));
    // The text is not set again, so Runs must reflect the flag's current value.
    text->richText = false;
    EXPECT_EQ(text->Runs(), (std::vector<TextRun>{R("<b>x</b>")}));
}

TEST(RichText, ThePlainTextLogWritesLinesWithoutTheirTags) {
    // The test keeps its own pointer to the inner logger to read what the outer one passes on.
    auto captured = std::make_shared<CapturingLogger>();
    PlainTextLogger log(captured);
    struct Case {
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {"<color=cyan>[Chat]</color> connection 4 keeps flooding the chat, dropped",
         "[Chat] connection 4 keeps flooding the chat, dropped"},
        {"<color=red>[ChatOnHead]</color> Ann: hi, username is <b>Ann</b>", "[ChatOnHead] Ann: hi, username is Ann"},
        {"a < b and c > d", "a < b and c > d"},  // no tag of the subset: as written
        {"listening on 127.0.0.1:7777", "listening on 127.0.0.1:7777"},
    };
    for (const Case& c : cases) log.Write(LogLevel::Warning, c.written);
    // Peer text quoted in a line is escaped where it is logged and reads as typed.
    log.Write(LogLevel::Info, "<b>[Chat]</b> " + EscapeRichText("<color=red>Bob</color>"));
    // One entry per write, four cases plus the quoted line, is confirmed before entries are read
    // by index.
    ASSERT_EQ(captured->Entries().size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(captured->Entries()[i].text, cases[i].read);
        EXPECT_EQ(captured->Entries()[i].level, LogLevel::Warning);
    }
    // The game's own <b> pair is gone, while the escaped colour tag survives as text.
    EXPECT_EQ(captured->Entries().back().text, "[Chat] <color=red>Bob</color>");
}
