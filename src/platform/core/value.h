#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace kel {

// A column's type, from the schema to the row store and a statement's result: text (dates and
// times read as their text, long texts without a width), a whole number, or a real number.
enum class ColumnType { Text, Integer, Float };

// A nullable column value as the program sees it: text is UTF-8.
using Value = std::variant<std::monostate, std::string, int64_t, double>;

inline bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

}  // namespace kel
