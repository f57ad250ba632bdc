/*
 * Checks how a server record turns text into usable values and how lists of records travel as
 * JSON. Ports stay text in the record and become numbers only on request, names can depend on the
 * locale, and missing members keep their defaults. Parsing is all or nothing: a document gives a
 * complete list, or no list and a reason.
 */
#include "game/network/server/GameServerData.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(GameServerData, PortTextToNumber) {
    struct Case { const char* port; uint16_t expected; bool valid; };
    // Empty text is valid and means 7777, while a rejected text gives 0. The limits are tested on
    // both sides: 65535 passes and 65536 fails. Signs, spaces and trailing letters are refused
    // rather than skipped.
    const Case cases[] = {
        {"", 7777, true},     {"7777", 7777, true}, {"1", 1, true},        {"65535", 65535, true},
        {"65536", 0, false},  {"0", 0, false},      {"-1", 0, false},      {"80a", 0, false},
        {" 80", 0, false},    {"+80", 0, false},    {"123456", 0, false},
    };
    for (const auto& c : cases) {
        GameServerData d;
        d.Port = c.port;
        EXPECT_EQ(d.GetPort(), c.expected) << '"' << c.port << '"';
        EXPECT_EQ(d.HasValidPort(), c.valid) << '"' << c.port << '"';
    }
}

TEST(GameServerData, NameByLocaleFallsBackToName) {
    GameServerData d;
    d.Name = "servereu";
    EXPECT_EQ(d.GetServerName("en"), "servereu");  // no Names at all
    d.Names = std::map<std::string, std::string>{{"ru", "Европа"}};
    EXPECT_EQ(d.GetServerName("ru"), "Европа");
    EXPECT_EQ(d.GetServerName("en"), "servereu");
    d.Address = "10.0.0.2";
    // The address is joined with the port text as stored, not with GetPort(), so an empty port
    // leaves a bare colon instead of showing 7777.
    EXPECT_EQ(d.FullAddress(), "10.0.0.2:");
    d.Port = "9000";
    EXPECT_EQ(d.FullAddress(), "10.0.0.2:9000");
}

TEST(GameServerData, DirectoryDocumentReadsMembersAndKeepsDefaults) {
    // The unknown member "extra" is ignored although it is a number, and a null name counts as a
    // missing one.
    auto list = GameServerData::ListFromJson(
        R"([{"name":"a","localenames":{"en":"A","ru":"А"},"addr":"h","port":"1","players":"3","id":"x","extra":5},
            {"addr":"only"}, {"name":null}])");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    const auto& a = (*list)[0];
    EXPECT_EQ(a.Name, "a");
    EXPECT_EQ(a.GetServerName("ru"), "А");
    EXPECT_EQ(a.Address, "h");
    EXPECT_EQ(a.Port, "1");
    EXPECT_EQ(a.Players, "3");
    EXPECT_EQ(a.Id, "x");
    GameServerData onlyAddr;
    onlyAddr.Address = "only";
    EXPECT_EQ((*list)[1], onlyAddr);
    EXPECT_FALSE((*list)[1].Names.has_value());
    EXPECT_EQ((*list)[2], GameServerData{});

    // The second reading is compared with the first list, not with the original text, so the
    // written form may differ as long as the records survive.
    auto again = GameServerData::ListFromJson(GameServerData::ListToJson(*list));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *list);

    // An empty array is a successful result with no records, which callers must tell apart from no
    // list at all.
    auto empty = GameServerData::ListFromJson("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(GameServerData, BadDocumentsGiveNoListAndAReason) {
    struct Case { const char* text; const char* reason; };
    // Records are numbered from 0 in the reason. In the two-record case the first one is fine, yet
    // no list comes back, so a single bad record rejects the document. A port given as a JSON
    // number is refused too.
    const Case cases[] = {
        {"", "not valid JSON"},
        {"[{\"name\":\"a\"", "not valid JSON"},
        {"{\"name\":\"a\"}", "not a JSON array"},
        {"[1]", "record 0: a server record is not a JSON object"},
        {"[{}, {\"port\":7777}]", "record 1: member \"port\" is not a string"},
        {"[{\"localenames\":[\"en\"]}]", "\"localenames\" is not an object"},
        {"[{\"localenames\":{\"en\":1}}]", "entry \"en\" is not a string"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(GameServerData::ListFromJson(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

}  // namespace
}  // namespace brisko
