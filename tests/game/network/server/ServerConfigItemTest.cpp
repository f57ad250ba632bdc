/*
 * Checks that the WSS members of ServerConfigItem survive a trip through ToJson and FromJson, keep
 * their defaults when absent, and make FromJson fail as a whole when one has the wrong type.
 */
#include "game/network/server/ServerConfigItem.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(ServerConfigItem, WssFilesRoundTripAndDefaultToEmpty) {
    ServerConfigItem c;
    EXPECT_FALSE(c.UseWss);
    EXPECT_TRUE(c.WssCertificateFile.empty() && c.WssKeyFile.empty());
    EXPECT_EQ(c.ToJson()["wsscert"], "") << "written, so a new server.cfg shows where they go";
    c.UseWss = true;
    c.WssCertificateFile = "tls/fullchain.pem";
    c.WssKeyFile = "/etc/brisko/key.pem";
    ServerConfigItem back;
    std::string error;
    ASSERT_TRUE(ServerConfigItem::FromJson(c.ToJson(), back, error)) << error;
    EXPECT_TRUE(back.UseWss);
    EXPECT_EQ(back.WssCertificateFile, "tls/fullchain.pem");
    EXPECT_EQ(back.WssKeyFile, "/etc/brisko/key.pem");
    // A file from before these members keeps the defaults.
    ServerConfigItem old;
    ASSERT_TRUE(ServerConfigItem::FromJson(nlohmann::json{{"usewss", false}}, old, error)) << error;
    EXPECT_TRUE(old.WssCertificateFile.empty() && old.WssKeyFile.empty());
}

TEST(ServerConfigItem, WssFilesOfTheWrongKindAreRefusedByName) {
    struct Case {
        const char* member;
        nlohmann::json value;
    };
    // Null counts as a wrong type, not as a missing member, and an array is refused even when it
    // holds a single string.
    const Case cases[] = {{"wsscert", 1}, {"wsscert", nullptr}, {"wsskey", true}, {"wsskey", nlohmann::json::array({"k.pem"})}};
    for (const Case& k : cases) {
        ServerConfigItem out;
        // A value other than the default shows up both a partial write and a reset; the valid
        // usewss beside the bad member must not get through either.
        out.WssKeyFile = "kept.pem";
        std::string error;
        EXPECT_FALSE(ServerConfigItem::FromJson(nlohmann::json{{"usewss", true}, {k.member, k.value}}, out, error)) << k.member;
        EXPECT_EQ(error, std::string("\"") + k.member + "\" must be a string");
        EXPECT_FALSE(out.UseWss) << "out is left untouched";
        EXPECT_EQ(out.WssKeyFile, "kept.pem");
    }
}

}  // namespace
}  // namespace brisko
