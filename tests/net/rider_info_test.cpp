// The rider info text, the password proof and the cutting of network texts.
#include <gtest/gtest.h>

#include "net/protocol.h"

TEST(RiderInfo, LongFormRoundTripsAndShortFormIsUsedWhenItDoesNotFit)
{
    RiderInfo info{"ktm", "r1", "b1", "w1", "h1", "12", "Anna"};
    std::string text = format_rider_info(info, 900);
    EXPECT_EQ(text, "ktm|r1|b1|w1|h1\n12\nAnna");
    RiderInfo back;
    ASSERT_TRUE(parse_rider_info(text, &back));
    EXPECT_EQ(back.model, "ktm");
    EXPECT_EQ(back.head_texture, "h1");
    EXPECT_EQ(back.number, "12");
    EXPECT_EQ(back.name, "Anna");
    // The long form has 23 characters, so a limit of 10 drops the four textures. The short form
    // comes back whole although it has 11: the limit chooses the form and does not cut the result.
    EXPECT_EQ(format_rider_info(info, 10), "ktm\n12\nAnna");
}

// A path-like texture is emptied and the rest stands, but a path-like model fails the parse. Even
// then the other fields are filled, as the "/abs" case shows. A control character ends the name, a
// number keeps three characters ("1234" gives "123"), and percent signs stay ordinary text.
TEST(RiderInfo, HostileFieldsAreCutOrDropped)
{
    struct Case {
        const char *text;
        bool ok;
        const char *model, *rider_texture, *number, *name;
    } cases[] = {
        {"ktm|../../etc/passwd|b\n1234\nAnna", true, "ktm", "", "123", "Anna"},
        {"ktm|.hidden\n1\nBo\x07x", true, "ktm", "", "1", "Bo"},
        {"/abs|r\n1\nBo", false, "", "r", "1", "Bo"},
        {"", false, "", "", "", ""},
        {"ktm", true, "ktm", "", "", ""},
        {"ktm|a\\b\n%s%n\n%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s", true, "ktm", "", "%s%", "%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%"},
    };
    for (const Case &c : cases) {
        RiderInfo back;
        EXPECT_EQ(parse_rider_info(c.text, &back), c.ok) << c.text;
        EXPECT_EQ(back.model, c.model) << c.text;
        EXPECT_EQ(back.rider_texture, c.rider_texture) << c.text;
        EXPECT_EQ(back.number, c.number) << c.text;
        EXPECT_EQ(back.name, c.name) << c.text;
    }
}

TEST(PasswordProof, ZeroWithoutPasswordAndNonceDependentWithOne)
{
    uint8_t a[4], b[4], none[4];
    password_proof("", 5, none);
    // The OR is zero only if all four bytes are.
    EXPECT_EQ(none[0] | none[1] | none[2] | none[3], 0);
    password_proof("secret", 5, a);
    password_proof("secret", 6, b);
    EXPECT_NE(0, memcmp(a, b, 4));
    uint8_t again[4];
    // The same password and nonce must give the same proof, or two sides could not compare theirs.
    password_proof("secret", 5, again);
    EXPECT_EQ(0, memcmp(a, again, 4));
}
