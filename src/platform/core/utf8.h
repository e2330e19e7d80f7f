#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kel {

// UTF-8 encoding and strict decoding (no overlong forms, surrogates or code points past
// U+10FFFF), shared by the code-page converters, the data-packet files and the JSON tool.
void appendUtf8(std::string& out, char32_t codePoint);

// Decodes the sequence at text[i] and moves i past it; false on malformed input.
bool nextUtf8(std::string_view text, size_t& i, char32_t& codePoint);

bool isValidUtf8(std::string_view text);

}  // namespace kel
