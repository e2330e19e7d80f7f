#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/value.h"

namespace kel::sql {

class Connection;

using Parameters = std::vector<std::pair<std::string, Value>>;

// Runs a one-row lookup: the first row's values in column order, or none when there is no row.
std::optional<std::vector<Value>> lookupFirst(Connection& connection, const std::string& sqlText,
                                              const Parameters& parameters = {});

}  // namespace kel::sql
