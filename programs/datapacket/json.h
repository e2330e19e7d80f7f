#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kel::datapacket {

// A parsed JSON value: just enough of JSON for the tool's packet documents.
struct Json {
    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>;  // in document order
    std::variant<std::nullptr_t, bool, int64_t, double, std::string, Array, Object> value;

    const Json* member(std::string_view name) const;  // null when absent or not an object
};

// Parses one JSON document; malformed input is an Error naming the byte offset.
Json parseJson(std::string_view text);

// Appends text as a JSON string literal (UTF-8 kept as is, controls escaped).
void appendJsonString(std::string& out, std::string_view text);

}  // namespace kel::datapacket
