#include <gtest/gtest.h>

#include "platform/core/codepage.h"
#include "platform/sql/character_like.h"

namespace kel::sql {
namespace {

// "中限" is A4A4 ADAD in CP950: its middle bytes A4AD are "五", so a byte-wise LIKE finds "五"
// in it. "大五" is two characters of four bytes, which a byte-wise "大_" does not match.
TEST(CharacterLike, MatchesWholeCharacters) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"%五%", "中限公司", false}, {"%五%", "大五金", true},
        {"大_", "大五", true},       {"大_", "大五金", false},
        {"大%", "大五金", true},     {"%金", "大五金", true},
        {"_五_", "大五金", true},    {"", "", true},
        {"", "大", false},           {"%", "", true},
        {"A_C", "AbC", true},        {"%限", "中限", true},
        {"ab", "ab    ", false},     {"ab%", "ab    ", true},
        {"%%大%%", "大", true},      {"__", "中", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharacterLike(c.pattern).matches(fromUtf8(c.text)), c.matches)
            << c.pattern << " on " << c.text;
}

TEST(CharacterLike, ServerPatternFindsEveryCharacterMatch) {
    EXPECT_EQ(CharacterLike("大_金%").serverPattern(), "大%金%");
    EXPECT_EQ(CharacterLike("%五%").serverPattern(), "%五%");
}

// "北" is A45F in CP950: its second byte is no wildcard of the pattern.
TEST(CharacterLike, LiteralPrefixIsTheWholeCharactersBeforeTheFirstWildcard) {
    EXPECT_EQ(CharacterLike("北門_%").literalPrefix(), "北門");
    EXPECT_EQ(CharacterLike("功\\%折").literalPrefix(), "功\\");
    EXPECT_EQ(CharacterLike("北門").literalPrefix(), "北門");
    EXPECT_EQ(CharacterLike("%北").literalPrefix(), "");
}

}  // namespace
}  // namespace kel::sql
