/*
 * Gathers the parts of one execute block, then joins them into its text and runs it. The text is
 * built anew for each run, with the input values and the output columns passed beside it.
 */
#include "platform/sql/block.h"

#include <algorithm>
#include <utility>

#include "platform/core/error.h"

namespace kel::sql {

// The duplicate check comes first, so a refused input leaves both lists unchanged. Name "ID" of
// type "smallint" is declared as "ID smallint = :ID".
void Block::input(const std::string& name, const std::string& type, Value value) {
    if (hasInput(name)) throw Error("The block already has an input " + name);
    // The input takes the value of the parameter of the same name; the body reads it quoted.
    inputs_.push_back(name + " " + type + " = :" + name);
    values_.emplace_back(name, std::move(value));
}

bool Block::hasInput(const std::string& name) const {
    return std::any_of(values_.begin(), values_.end(),
                       [&](const auto& value) { return value.first == name; });
}

void Block::output(ColumnInfo column, const std::string& type) {
    // The name is read before the column is moved into row_, which keeps the same order as
    // outputs_.
    outputs_.push_back(column.name + " " + type);
    row_.push_back(std::move(column));
}

void Block::variable(const std::string& name, const std::string& type) {
    variables_.push_back("declare " + name + " " + type + ";\n");
}

void Block::add(const std::string& statements) {
    body_ += statements;
    // The line break keeps the next statements, or the closing "end", off the last line added.
    if (!body_.empty() && body_.back() != '\n') body_ += '\n';
}

std::string Block::text() const {
    auto list = [](const std::vector<std::string>& items) {
        std::string joined;
        for (const std::string& item : items) joined += (joined.empty() ? "" : ",\n") + item;
        return joined;
    };
    std::string text = "execute block";
    if (!inputs_.empty()) text += " (" + list(inputs_) + ")";
    if (!outputs_.empty()) text += "\nreturns (" + list(outputs_) + ")";
    text += "\nas\n";
    for (const std::string& variable : variables_) text += variable;
    text += "begin\n" + body_;
    // suspend is what hands a row to the caller; placed after the whole body, it returns the
    // outputs' final values.
    if (!outputs_.empty()) text += "suspend;\n";
    return text + "end";
}

std::optional<LookupRow> Block::run(const TransactionRef& transaction) const {
    if (row_.empty()) {
        runUnprepared(transaction, text(), values_);
        return std::nullopt;
    }
    auto row = lookupUnprepared(transaction, text(), row_, values_);
    // A body that leaves early with "exit" skips the closing suspend and ends here.
    if (!row) throw Error("The block returned no row");
    return row;
}

}  // namespace kel::sql
