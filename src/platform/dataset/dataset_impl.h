#pragma once

// Internals shared by the client dataset and its fields.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/cursor.h"
#include "platform/dataset/provider.h"
#include "platform/dataset/row_store.h"

namespace kel::dataset {

namespace detail {

inline constexpr const char* kNoProvider = "Missing data provider or data packet";
// Rows read at a time from a list read on demand: enough to fill a grid.
inline constexpr int kFetchBatch = 200;

// How a dataset keeps its text: as the CP950 bytes the database gives, or as UTF-8 for tables
// loaded from data packets, whose text need not fit CP950.
enum class TextStorage { Cp950, Utf8 };

std::string storedText(std::string_view utf8, TextStorage storage);
std::string readableText(std::string_view stored, TextStorage storage);

// Whether a stored value equals another exactly (text byte for byte; null equals null).
bool sameCell(ColumnType type, const CellView& a, const CellView& b);
// Whether a stored value comes before another in the server's ascending order: null first,
// numbers by value, text by its bytes.
bool cellBefore(ColumnType type, const CellView& a, const CellView& b);

// Converts a program value to what the field stores; refuses text that is not a number for a
// number field, text CP950 cannot hold and text wider than the field. Text in the database's
// bytes is stored as it is (decoded for a dataset that keeps UTF-8).
Cell toCell(const FieldDef& def, const Value& value, TextStorage storage);
Cell textToCell(const FieldDef& def, std::string_view utf8, TextStorage storage);
// The stored value as the program sees it (text as UTF-8).
Value toValue(const FieldDef& def, const CellView& cell, TextStorage storage);
// The stored value as a statement binds it (text of a CP950 dataset as its bytes).
Value storedValue(const FieldDef& def, const CellView& cell, TextStorage storage);
// "Value of field '%s' is too long" for text of this many bytes.
Error tooLong(const FieldDef& def, size_t bytes);
// Classic general float text: up to 15 significant digits, "1E20" style exponents.
std::string formatFloat(double value);

}  // namespace detail

// Rows read in one go, with the arena that holds them.
struct LoadedRows {
    std::unique_ptr<detail::RowArena> arena = std::make_unique<detail::RowArena>();
    detail::RowLayout layout;
    std::vector<detail::RowPtr> rows;
};

struct ClientDataset::Impl {
    struct Change {
        RowChange::Kind kind;
        detail::RowPtr original;   // Modify, Delete
        std::byte* row = nullptr;  // Insert, Modify: the row as it stands, owned by rows
        bool live = true;
        int position = -1;  // Delete: where the row stood
    };

    detail::RowLayout layout;
    detail::TextStorage storage = detail::TextStorage::Cp950;
    // Declared before the rows and the log, whose blocks may live in it.
    std::unique_ptr<detail::RowArena> arena;
    std::vector<detail::RowPtr> rows;
    int current = -1;  // index into rows; -1 when there are none
    // The statement of a list read on demand while rows remain unread after those held; it
    // reads into arena. Rows before them are unread while firstKey holds the order key they
    // were read from.
    std::unique_ptr<Cursor> cursor;
    std::optional<Value> firstKey;
    // Order keys of rows posted while rows after them were unread: the database's copies of
    // these rows are not read a second time.
    std::vector<Value> postedKeys;

    // The record being edited or inserted.
    std::vector<detail::Cell> buffer;
    int insertPosition = 0;
    bool modified = false;

    // Per field, the value its validate handler is looking at while it runs.
    std::vector<const detail::Cell*> pending;

    std::vector<Change> log;  // a row's change-log link is its index here + 1
    int liveChanges = 0;

    detail::CellView read(int field) const;
    // Replaces the rows (and their arena), emptying the change log.
    void takeRows(LoadedRows loaded);
    void logChange(RowChange::Kind kind, detail::RowPtr original, std::byte* row);
    // A posted edit: `before` leaves the rows for `row`, whose first logged values stay.
    void logEdit(detail::RowPtr before, std::byte* row);
    // A deletion of the row that stood at `position`.
    void logDelete(detail::RowPtr removed, int position);
    // The change leaves the log; its row (if any) counts as read with its present values.
    void dropChange(size_t logIndex);
};

}  // namespace kel::dataset
