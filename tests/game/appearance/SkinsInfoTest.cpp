/*
 * Checks the JSON form of the skin record and the ownership lists kept in it. One test writes a
 * partly filled record and parses it back, two more feed in partial and malformed text, and the
 * last uses the free functions that read and set one list entry. Parse fills a record the caller
 * passes in and reports through a bool and an error string, so the tests can check what a failure
 * leaves behind.
 */
#include <gtest/gtest.h>

#include "game/appearance/SkinsInfo.h"

using namespace brisko;

TEST(SkinsInfo, WritesCompactJsonInDeclarationOrder) {
    SkinsInfo s;
    s.eqyuipedSex = 1;
    s.eqyuipedBody = 2;
    s.eqyuipedHair = 4;
    s.eqyuipedHairColor = 5;
    s.eqyuipedTshirt = 6;
    s.eqyuipedPants = 7;
    s.eqyuipedShoes = 8;
    s.eqyuipedFace = 15;
    s.sexes = {true, true, false};
    // The other six lists stay empty, which also fixes that an empty list is written as [] and not
    // left out.
    s.hairs = {false, true};
    EXPECT_EQ(s.ToJson(),
              R"({"eqyuipedSex":1,"eqyuipedBody":2,"eqyuipedHair":4,"eqyuipedHairColor":5,"eqyuipedTshirt":6,)"
              R"("eqyuipedPants":7,"eqyuipedShoes":8,"eqyuipedFace":15,"sexes":[true,true,false],"bodyColors":[],)"
              R"("hairs":[false,true],"hairColors":[],"tshirtColors":[],"pantsColors":[],"shoesColors":[],"faces":[]})");
    SkinsInfo back;
    std::string error;
    ASSERT_TRUE(SkinsInfo::Parse(s.ToJson(), back, error)) << error;
    EXPECT_EQ(back, s);
}

TEST(SkinsInfo, ReadsMembersInAnyOrderAndKeepsDefaultsForMissingOnes) {
    SkinsInfo s;
    std::string error;
    ASSERT_TRUE(SkinsInfo::Parse(R"({"faces":[true],"eqyuipedFace":3,"unknown":"x"})", s, error)) << error;
    EXPECT_EQ(s.eqyuipedFace, 3);
    EXPECT_EQ(s.faces, std::vector<bool>{true});
    EXPECT_EQ(s.eqyuipedSex, 0);
    EXPECT_TRUE(s.sexes.empty());
    // PadLists returns true when it had to grow a list. Here faces goes from 1 entry to 16 with
    // entry 0 kept, and the second call below finds nothing left to do.
    EXPECT_TRUE(s.PadLists());
    EXPECT_EQ(s.faces.size(), 16u);
    EXPECT_TRUE(s.faces[0]);
    EXPECT_EQ(s.sexes.size(), 3u);
    EXPECT_EQ(s.bodyColors.size(), 12u);
    EXPECT_FALSE(s.PadLists());
}

TEST(SkinsInfo, RejectsTextOfTheWrongShapeAndKeepsTheRecord) {
    const char* bad[] = {
        "", "not json", "[1,2]", R"("text")", R"({"eqyuipedSex":"1"})", R"({"eqyuipedSex":1.5})",
        R"({"eqyuipedSex":99999999999})", R"({"hairs":[true,1]})", R"({"faces":{"0":true}})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        SkinsInfo s;
        s.eqyuipedHair = 6;
        std::string error;
        EXPECT_FALSE(SkinsInfo::Parse(text, s, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(s.eqyuipedHair, 6);
    }
}

TEST(SkinsInfo, OwnershipReadsAndGrantsOnlyInsideTheList) {
    std::vector<bool> list{false, true};
    EXPECT_FALSE(Owns(list, -1));
    EXPECT_TRUE(Owns(list, 1));
    EXPECT_FALSE(Owns(list, 2));
    // Grant does not grow the list: index 2 is one past the last of two entries, so it is refused.
    EXPECT_FALSE(Grant(list, 2));
    EXPECT_FALSE(Grant(list, -1));
    EXPECT_TRUE(Grant(list, 0));
    EXPECT_EQ(list, (std::vector<bool>{true, true}));
}
