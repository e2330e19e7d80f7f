#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kel::sql {

// Statement text with its ":NAME" parameters replaced by "?" for the server, and the name of
// each "?" in order (upper case; a name may occur more than once). Colons inside string
// literals, quoted identifiers and comments are left alone.
struct NamedParameters {
    std::string text;
    std::vector<std::string> names;
};

NamedParameters parseNamedParameters(std::string_view sqlText);

// The ASCII upper-case form under which parameter and column names are matched.
std::string upperAscii(std::string_view text);

}  // namespace kel::sql
