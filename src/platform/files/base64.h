#pragma once

#include <string>
#include <string_view>

namespace kel::files {

// Base64 as data packets and the data-packet tool carry binary values (standard alphabet, "="
// padding, one line).
std::string toBase64(std::string_view bytes);
// Accepts the standard alphabet with or without padding; anything else is an Error.
std::string fromBase64(std::string_view text);

}  // namespace kel::files
