#pragma once

#include <memory>
#include <vector>

#include "platform/dataset/field.h"
#include "platform/dataset/provider.h"
#include "platform/dataset/row_store.h"

namespace kel::sql {
class Query;
}  // namespace kel::sql

namespace kel::dataset {

// The open statement behind a dataset's rows, read a batch at a time. It owns the query, which
// reads in its connection's read transaction (read-only, read committed): such a transaction
// starts pre-committed and holds back no garbage collection on the server, so a list read on
// demand may stay open as long as the user browses it.
//
// Rows are packed straight into a dataset's row store (text as the CP950 bytes the database
// gave), and rows the provider's filter refuses are skipped. A failure while reading, a lost
// connection among them, ends the cursor with an Error saying so; the rows read before stay.
class Cursor {
public:
    // `query` stands on its first row; `defs` are the fields the rows are packed for, each
    // matched with the query's column of the same name ("Field '%s' not found"). Rows are packed
    // by a layout of their own, or by `layout` to join rows packed by it before.
    Cursor(std::unique_ptr<sql::Query> query, std::vector<FieldDef> defs,
           Provider::RowFilter filter, const detail::RowLayout* layout = nullptr);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    const detail::RowLayout& layout() const { return layout_; }
    bool atEnd() const;

    // Reads up to maxRows more kept rows (every remaining one when negative) into rows, carved
    // from arena; returns how many were added.
    int fetch(detail::RowArena& arena, std::vector<detail::RowPtr>& rows, int maxRows);

private:
    enum class Source { RawText, Integer, Real, IntegerAsReal, Converted };
    struct ColumnLoad {
        int column;
        Source source;
    };
    void packRow(detail::RowArena& arena, std::vector<detail::RowPtr>& rows);

    std::unique_ptr<sql::Query> query_;
    std::vector<FieldDef> defs_;
    Provider::RowFilter filter_;
    detail::RowLayout layout_;
    std::vector<ColumnLoad> loads_;
    std::vector<detail::CellView> views_;
    std::vector<detail::Cell> converted_;
};

}  // namespace kel::dataset
