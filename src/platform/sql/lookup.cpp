#include "platform/sql/lookup.h"

#include "platform/sql/query.h"

namespace kel::sql {

std::optional<std::vector<Value>> lookupFirst(Connection& connection, const std::string& sqlText,
                                              const Parameters& parameters) {
    Query query(connection);
    query.setSql(sqlText);
    for (const auto& [name, value] : parameters) query.bind(name, value);
    query.open();
    if (query.eof()) return std::nullopt;
    std::vector<Value> row;
    for (size_t i = 0; i < query.columns().size(); ++i)
        row.push_back(query.value(static_cast<int>(i)));
    query.close();
    return row;
}

}  // namespace kel::sql
