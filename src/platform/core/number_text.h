#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace kel {

// The number a text holds when the whole text is one (in the C locale: no blanks, no group
// separators, no leading '+'); none for an empty text, trailing characters or a value out of
// range. Callers trim or accept a sign first where their input allows it.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace kel
