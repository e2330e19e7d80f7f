#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace kel {

// A nullable column value as the program sees it: text is UTF-8.
using Value = std::variant<std::monostate, std::string, int64_t, double>;

inline bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

}  // namespace kel
