#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"
#include "platform/sql/transaction_ref.h"

namespace kel::sql {

// One execute block put together from the work of several owners (a window's statements, a
// provider's changes), run unprepared: one round trip to the server for all of it. Each input is
// declared with its type and the value it takes; the body reads an input, a variable or an
// output as :"NAME". The block returns one row of its outputs, if it has any.
class Block {
public:
    // `type` is a PSQL type: "smallint", "type of column CHKPAYBK.ID".
    void input(const std::string& name, const std::string& type, Value value);
    void output(ColumnInfo column, const std::string& type);
    void variable(const std::string& name, const std::string& type);
    // Statements of the body, each ending in ";", run in the order they are added.
    void add(const std::string& statements);

    // Runs the block in `transaction`; the row of its outputs, none when it has no outputs.
    std::optional<LookupRow> run(const TransactionRef& transaction) const;

private:
    bool hasInput(const std::string& name) const;
    std::string text() const;

    std::vector<std::string> inputs_;
    std::vector<std::string> outputs_;
    std::vector<std::string> variables_;
    std::string body_;
    Parameters values_;
    std::vector<ColumnInfo> row_;
};

}  // namespace kel::sql
