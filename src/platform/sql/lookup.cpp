#include "platform/sql/lookup.h"

#include "platform/core/error.h"
#include "platform/sql/attachment.h"
#include "platform/sql/connection.h"
#include "platform/sql/named_parameters.h"
#include "platform/sql/query.h"
#include "platform/sql/transaction.h"
#include "platform/sql/transaction_scope.h"

namespace kel::sql {
namespace {

void prepare(Query& query, const std::string& sqlText, const Parameters& parameters) {
    query.setSql(sqlText);
    for (const auto& [name, value] : parameters) query.bind(name, value);
}

}  // namespace

// The query must stand on a row, so callers test eof() first. The three vectors grow in step: one
// index fits them all.
LookupRow::LookupRow(const Query& query) {
    const auto& columns = query.columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        names_.push_back(upperAscii(columns[i].name));
        values_.push_back(query.value(static_cast<int>(i)));
        texts_.push_back(query.text(static_cast<int>(i)));
    }
}

// With columns ID, NAME, ID, asking for "id" gives 0: the first of duplicate names wins, and the
// later one cannot be reached by name.
size_t LookupRow::indexOf(std::string_view name) const {
    const auto upper = upperAscii(name);
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == upper) return i;
    throw Error(format("Field '%s' not found", std::string(name)));
}

// The reference points into this row, so keep the LookupRow alive while using it.
const Value& LookupRow::value(std::string_view name) const {
    return values_[indexOf(name)];
}

const std::string& LookupRow::text(std::string_view name) const {
    return texts_[indexOf(name)];
}

bool LookupRow::isNull(std::string_view name) const {
    // Without the qualifier, this member would hide the free function. An unknown name throws
    // rather than counting as null.
    return kel::isNull(value(name));
}

std::optional<LookupRow> lookupFirst(const TransactionRef& transaction, const std::string& sqlText,
                                     const Parameters& parameters) {
    Query query(transaction.connection());
    prepare(query, sqlText, parameters);
    query.open(transaction);
    if (query.eof()) return std::nullopt;
    LookupRow row(query);
    query.close();
    return row;
}

std::optional<LookupRow> lookupUnprepared(const TransactionRef& transaction,
                                          const std::string& sqlText, std::vector<ColumnInfo> row,
                                          const Parameters& parameters) {
    Query query(transaction.connection());
    query.setSql(sqlText);
    query.setUnprepared(std::move(row));
    for (const auto& [name, value] : parameters) query.bind(name, value);
    query.open(transaction);
    if (query.eof()) return std::nullopt;
    LookupRow found(query);
    query.close();
    return found;
}

int64_t execute(const TransactionRef& transaction, const std::string& sqlText,
                const Parameters& parameters) {
    Query query(transaction.connection());
    prepare(query, sqlText, parameters);
    return query.execute(transaction);
}

void run(const TransactionRef& transaction, const std::string& sqlText,
         const Parameters& parameters) {
    Query query(transaction.connection());
    prepare(query, sqlText, parameters);
    query.run(transaction);
}

void runUnprepared(const TransactionRef& transaction, const std::string& sqlText,
                   const Parameters& parameters) {
    Query query(transaction.connection());
    query.setSql(sqlText);
    query.setUnprepared();
    for (const auto& [name, value] : parameters) query.bind(name, value);
    query.run(transaction);
}

void executeDirect(const TransactionRef& transaction, const std::string& sqlText) {
    Connection& connection = transaction.connection();
    if (TransactionScope* scope = transaction.scope()) {
        Transaction& open = scope->transaction();
        return connection.attachment().executeDirect(open, sqlText);
    }
    std::unique_ptr<Transaction> own;
    connection.beginWork([&own](Attachment& attachment) {
        own = std::make_unique<Transaction>(attachment, attachment.transactionOptions());
    });
    connection.attachment().executeDirect(*own, sqlText);
    own->commit();
}

}  // namespace kel::sql
