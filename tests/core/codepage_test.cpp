#include "platform/core/codepage.h"

#include <gtest/gtest.h>

#include "platform/core/error.h"

namespace kel {
namespace {

TEST(CodePage, RoundTripsTraditionalChineseThroughMicrosoftTable) {
    struct Case {
        std::string utf8, cp950;
    };
    const Case cases[] = {
        {"客戶", "\xAB\xC8\xA4\xE1"},
        {"應付票據退票維護", "\xC0\xB3\xA5\x49\xB2\xBC\xBE\xDA\xB0\x68\xB2\xBC\xBA\xFB\xC5\x40"},
        {"€", "\xA3\xE1"},  // the euro exists only in Microsoft's table
        {"A1 $NTD", "A1 $NTD"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromUtf8(c.utf8), c.cp950) << c.utf8;
        EXPECT_EQ(toUtf8(c.cp950), c.utf8) << c.utf8;
    }
}

TEST(CodePage, TextCp950CannotHoldIsAnErrorNamingIt) {
    try {
        fromUtf8("日本語のテキスト");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("日本語のテキスト"), std::string::npos) << e.what();
    }
    EXPECT_THROW(fromUtf8("\xFF\xFE"), Error);  // not UTF-8
}

TEST(CodePage, UnmappedOrTruncatedBytesAreErrors) {
    EXPECT_THROW(toUtf8("\xAB"), Error);      // lead byte at the end
    EXPECT_THROW(toUtf8("\xFF\x41"), Error);  // not a lead byte
    EXPECT_EQ(toUtf8("caf\xE9", CodePage::Cp1252), "café");
    EXPECT_EQ(fromUtf8("café", CodePage::Cp1252), "caf\xE9");
}

TEST(CodePage, ReplacingShowsEachUndecodableByteAsTheReplacementCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"A\xFF"
         "B",
         "A\uFFFDB"},
        {"\xA4\xA4\xAB", "中\uFFFD"},  // lead byte at the end
        {"\xA4\x20"
         "C",
         "\uFFFD C"},  // a lead byte without a trail keeps what follows
        {"\xA4\xA4\xFF\xAB\xC8", "中\uFFFD客"},
        {"\xAB\xC8\xA4\xE1", "客戶"},
    };
    for (const auto& [bytes, shown] : cases) {
        EXPECT_EQ(toUtf8Replacing(bytes), shown) << shown;
        EXPECT_EQ(decodes(bytes), shown.find("\uFFFD") == std::string::npos) << shown;
    }
    // So such text is refused when it is stored again.
    EXPECT_THROW(fromUtf8("A\uFFFDB"), Error);
    EXPECT_FALSE(encodes("A\uFFFDB"));
    EXPECT_FALSE(encodes("テ"));
    EXPECT_FALSE(encodes("\xFF"));  // not UTF-8
    EXPECT_TRUE(encodes("中客 ok"));
}

}  // namespace
}  // namespace kel
