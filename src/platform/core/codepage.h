#pragma once

#include <string>
#include <string_view>

namespace kel {

// The code pages text meets at the edges (database, data packets, settings files).
// Inside the program text is UTF-8.
enum class CodePage { Cp950, Cp1252 };

// Converts bytes of the code page to UTF-8. Bytes that the code page does not map are an Error.
std::string toUtf8(std::string_view bytes, CodePage page = CodePage::Cp950);

// The character text shows in place of bytes that could not be decoded (U+FFFD, UTF-8).
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// As toUtf8, but each byte the code page does not map shows as the replacement character: for
// text another program stored, which must still show with its readable parts. The replacement
// character has no code in any code page here, so such text is refused when stored again.
std::string toUtf8Replacing(std::string_view bytes, CodePage page = CodePage::Cp950);

// Whether every byte decodes in the code page (toUtf8 would not refuse it).
bool decodes(std::string_view bytes, CodePage page = CodePage::Cp950);

// Whether the code page holds every character of the UTF-8 text (fromUtf8 would not refuse it).
bool encodes(std::string_view utf8, CodePage page = CodePage::Cp950);

// Converts UTF-8 to the code page. Text the code page cannot hold is an Error naming the text;
// it is never replaced by "?".
std::string fromUtf8(std::string_view utf8, CodePage page = CodePage::Cp950);

inline bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace kel
