#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace kel {

// A column's type, from the schema to the row store and a statement's result: text (dates and
// times read as their text, long texts without a width), a whole number, or a real number.
enum class ColumnType { Text, Integer, Float };

// Text in the database's bytes (CP950), as a row store holds it and a statement binds it: text
// the clerk typed is converted once, where it is typed, and travels on as these bytes.
struct Cp950Text {
    std::string bytes;
    bool operator==(const Cp950Text&) const = default;
};

// A nullable column value as the program sees it: text is UTF-8, or the database's bytes.
using Value = std::variant<std::monostate, std::string, int64_t, double, Cp950Text>;

inline bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

}  // namespace kel
