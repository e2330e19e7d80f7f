#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/dataset/change.h"
#include "platform/dataset/event.h"
#include "platform/dataset/field.h"

namespace kel::dataset::detail {
struct Cell;
struct CellView;
}  // namespace kel::dataset::detail

namespace kel::sql {
class Block;
class LookupRow;
class Query;
class TransactionScope;
}  // namespace kel::sql

namespace kel::dataset {

class DataSource;
class Provider;
struct LoadedRows;
struct RowChange;

enum class DatasetState { Inactive, Browse, Edit, Insert };

// The in-memory client dataset: a table of rows held in memory, loaded from a provider's
// statement or from a client-dataset file, browsed and edited one current record at a time.
// Posted inserts, edits and deletes go into a change log with the values the rows were read
// with; applyUpdates() writes the log back through the provider.
//
// Behaves as the classic client dataset of the desktop framework: moving while editing posts
// first, edit() on an empty dataset inserts, BOF is set by first() and by prior() on the first
// row, EOF by last() and by next() on the last row, both on an empty dataset.
//
// Rows are stored compactly: one heap block per row (null bitmap, 8-byte numbers, text as the
// CP950 bytes the database gave); text becomes UTF-8 only when read through a Field.
//
// A list read on demand (setFetchOnDemand) keeps its statement open in a Cursor, in its
// connection's read transaction (read-only, read committed): open() reads the first batch of
// rows, and further rows are read as they are needed: by next() past the rows read so far,
// last(), setRecNo(), locate(), refresh() (up to where the current record was) and fetchMore(),
// which a grid calls as it scrolls. recordCount() and positions count the rows read so far;
// isEmpty() is exact, as the first batch is read at open. Everything else behaves as with a list
// read whole, so controls and grids work the same over both. A failure while reading further (a
// lost connection) is an Error from the operation that needed the rows; the rows read so far stay
// and no more are read.
//
// Such a list is read-only unless its provider has an order key (Provider::setOrderKey). Then
// it holds a stretch of the statement's rows rather than all rows from the first: last() and
// append() read the last rows without those before them, locate() asks the server where a value
// it has not read lies and reads from there, and prior(), first() and fetchBefore() read the
// rows before the stretch. It may be edited: a row it posts is not read a second time when the
// cursor reaches the database's copy. While the change log holds changes, it reads on instead
// of leaving rows behind.
class ClientDataset {
public:
    explicit ClientDataset(std::string name = {});
    ~ClientDataset();
    ClientDataset(const ClientDataset&) = delete;
    ClientDataset& operator=(const ClientDataset&) = delete;

    const std::string& name() const { return name_; }

    // Declared fields, set while the dataset is closed. Opening from a provider maps them to
    // the statement's columns by name (case-insensitive); a missing column is "Field '%s' not
    // found". Without declared fields, the fields follow the statement or the packet.
    void setFieldDefs(std::vector<FieldDef> defs);
    bool hasDeclaredFields() const { return declared_; }

    void setProvider(Provider* provider);
    Provider* provider() const { return provider_; }

    // Reads the provider's rows on demand instead of all at open; set while closed.
    void setFetchOnDemand(bool onDemand);
    bool fetchOnDemand() const { return fetchOnDemand_; }
    // Whether every row of the statement has been read (always, for a list read whole).
    bool allFetched() const { return !unreadAfter() && !unreadBefore(); }
    // Whether rows after the last one read, or before the first one, remain unread.
    bool unreadAfter() const;
    bool unreadBefore() const;
    // Whether the rows held may give way to another stretch of the statement's rows: last()
    // then reads the last rows without those before them.
    bool canReadElsewhere() const;
    // Reads up to `rows` more rows of a list read on demand (all when negative), without moving
    // the current record; returns how many arrived.
    int fetchMore(int rows);
    // Reads rows just before the first one read: at least `rows` of them (more when they share
    // an order key), all when negative. They go before the rows there are; the current record
    // stays the same record. Returns how many arrived.
    int fetchBefore(int rows);

    // Opens from the provider ("Missing data provider or data packet" without one).
    void open();
    // Opens empty, with the declared fields (an in-memory table).
    void createDataset();
    // Loads a client-dataset file (binary or XML) and opens it with the packet's fields.
    void loadFromFile(const std::filesystem::path& file);
    // Discards the rows, the change log and any edit in progress.
    void close();
    bool active() const { return state_ != DatasetState::Inactive; }

    DatasetState state() const { return state_; }
    bool editing() const { return state_ == DatasetState::Edit || state_ == DatasetState::Insert; }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool isEmpty() const;
    int recordCount() const;
    int recNo() const;  // 1-based position of the current record; 0 when there is none

    bool readOnly() const;
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool canModify() const { return active() && !readOnly(); }

    // Navigation; each posts a record being edited or inserted first.
    void first();
    void prior();
    void next();
    void last();
    // Moves to the row at a 1-based position (clamped to the rows there are).
    void setRecNo(int recNo);
    // Moves to the first row whose field equals value exactly (text: whole value, letter case
    // significant; null matches null). Returns false and stays when no row matches. A list read
    // on demand with an order key takes a match among the rows read before one it has not read.
    // `nearKey`, the order key of the row with that value when it was last seen, for a value
    // one row at most holds: such a list reads from that key first, and asks the server where
    // the value lies only when the row is not there.
    bool locate(std::string_view fieldName, const Value& value,
                const std::optional<Value>& nearKey = std::nullopt);

    void insert();  // a new record before the current one
    void append();  // a new record after the last one
    void edit();    // on an empty dataset: insert()
    void post();
    // The save a post ends with: it runs after the before-post handlers and the check of
    // required fields, while the record is still being edited or inserted, and writes the record
    // to the database. Throwing refuses the post, and the record stays in its editing state as
    // typed. Once it returns, the record is stored as saved: it leaves the change log, and its
    // values become those it counts as read with. None: a post only logs the change.
    using SaveOnPost = std::function<void(ClientDataset&)>;
    void setSaveOnPost(SaveOnPost save) { saveOnPost_ = std::move(save); }
    // Writes the record being edited or inserted through the provider in one transaction of its
    // connection, as applyUpdates() would once it is posted: an insert, or a change of the row
    // found by the values it was read with. A failure is thrown as the provider met it (see
    // ApplyResult::firstError).
    void applyRecord();
    // "Field '%s' must have a value" for the first required field that is null, as post()
    // checks after its before-post handler.
    void checkRequiredFields() const;
    void cancel();
    void deleteRecord();  // while inserting: cancel()
    // Reloads from the provider, staying near the current record; refused with "Must apply
    // updates before refreshing data" while the change log holds changes.
    void refresh();

    // While controls are disabled (the calls nest), data changes reach no data source, so that
    // work which may still be undone shows nothing; enabling them again tells the data sources
    // once that the record changed, when anything did meanwhile (that the rows were replaced,
    // when rows came or went). `tell` false: whatever changed of the record was undone, and the
    // sources have nothing to hear of it.
    void disableControls() { ++controlsDisabled_; }
    void enableControls(bool tell = true);

    // Fields by index and name. fieldByName() of an unknown name is "Field '%s' not found".
    // Declared fields live as long as the dataset; fields taken from a statement or a packet are
    // made afresh at each open, so holders of a Field look it up again when the state changes.
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field& field(int index);
    const Field& field(int index) const;
    Field& fieldByName(std::string_view name);
    const Field& fieldByName(std::string_view name) const;
    Field* findField(std::string_view name);
    const Field* findField(std::string_view name) const;
    const std::vector<std::unique_ptr<Field>>& fields() const { return fields_; }

    // Stored values of any row without moving to it (for grids): row is 0-based. The record
    // being edited or inserted shows only through the fields. Out-of-range indexes are an Error.
    Value valueAt(int row, int field) const;
    std::string textAt(int row, int field) const;   // as Field::asString() would give it
    Value storedValueAt(int row, int field) const;  // as Field::storedValue() would give it

    // Change log.
    int changeCount() const;
    // Writes the log through the provider (see Provider::apply); the changes that reached the
    // database leave the log, failed ones stay. Returns the number of errors; the first
    // failure is in lastApplyError(), to rethrow. Posts a record being edited first.
    // With the caller's transaction scope, the changes join it (see Provider::apply).
    int applyUpdates(int maxErrors, sql::TransactionScope* scope = nullptr);
    const std::exception_ptr& lastApplyError() const { return lastApplyError_; }
    // The log written as statements of `block` through the provider (Provider::addChanges), for
    // a caller that runs them with work of its own in one round trip, all or nothing. Once the
    // block has run, checkUpdates() on its row throws for a change that missed its row; once the
    // caller's transaction committed, dropUpdates() takes the changes out of the log.
    struct BlockUpdates {
        std::vector<size_t> logIndex;
    };
    BlockUpdates addUpdates(sql::Block& block);
    void checkUpdates(const BlockUpdates& updates, const sql::LookupRow& row) const;
    void dropUpdates(const BlockUpdates& updates);
    // Takes the current record into the baseline without applying it: its logged change is
    // dropped and its present values become the values it counts as read with (used after the
    // program wrote the row to the database itself).
    void acceptRecord();
    // The same, with the values the database now holds for the record, read by field name from
    // the row the query stands on (for columns the program's own write left out or changed).
    // A field without a column of its name is "Field '%s' not found".
    void acceptRecord(const sql::Query& databaseRow);
    // Puts the record of the last deletion still in the log back where it stood, with the
    // values it was read with, and drops that deletion (used when the database refused it).
    // Returns false when the log holds no deletion.
    bool restoreLastDeletion();

    // Events, each holding handlers called in the order added. Throwing from a before-event
    // (or onNewRecord) stops the operation.
    using DatasetEvent = Event<ClientDataset&>;
    DatasetEvent beforeInsert, afterInsert, onNewRecord;
    DatasetEvent beforeEdit, afterEdit;
    DatasetEvent beforePost, afterPost;
    DatasetEvent beforeCancel, afterCancel;
    DatasetEvent beforeDelete, afterDelete;
    DatasetEvent beforeScroll, afterScroll;

private:
    friend class Field;
    friend class DataSource;
    struct Impl;

    void requireActive() const;
    void requireCanModify() const;
    // A stored row's value; an Error for a row or field outside the dataset.
    detail::CellView cellAt(int row, int field) const;
    void checkBrowseMode();  // posts a modified record, cancels an untouched one
    void setState(DatasetState state);
    // Tells the data sources what changed (see Change); state changes and the call before a post
    // reach them even while controls are disabled.
    void notify(const Change& change);
    void notifyRecord();  // the current record as a whole
    void notifyRows(Change::Kind kind, int first, int count);
    // The current record's row; -1 for a new record or none.
    int currentRow() const;
    // Replaces the rows (and their arena), emptying the change log; the first row, if any, is
    // current until the caller moves.
    void replaceRows(LoadedRows loaded);
    void attach(DataSource* source);
    void detach(DataSource* source);
    std::vector<FieldDef> currentDefs() const;
    void useDynamicFields(std::vector<FieldDef> defs);
    void openWithRows();  // the rows are in impl_ already
    // Reads the rows of an open statement into impl_: all of them, or the first batch of a list
    // read on demand, whose cursor then stays with the rows.
    void readRows(std::unique_ptr<sql::Query> query);
    // The live changes of the log as the provider writes them, with their places in the log.
    std::vector<RowChange> pendingChanges(std::vector<size_t>& logIndex);
    std::vector<std::string> columnNames() const;
    // A packed row's values as a statement binds them: text as the bytes it was read or typed
    // as, so that a value read with bytes CP950 does not decode still finds its row.
    std::vector<Value> valuesOf(const std::byte* row) const;
    void fetchUpTo(int count);
    // Reads the stretch of rows from the order key `key` on (a first batch).
    void readFrom(const Value& key);
    // Reads until the last row is held; the first row, for readFromStart().
    void readToEnd();
    void readFromStart();
    // A list read on demand: reads from the first row whose field the server finds equal to
    // value, when that row's value equals `wanted` exactly. Returns whether it did.
    bool readFromRowWith(const Field& field, const Value& value, const detail::Cell& wanted);
    // The same from `key`, when the first row from there holds `wanted` exactly; else nothing is
    // read. Returns whether it read.
    bool readFromRowAt(const Field& field, const Value& key, const detail::Cell& wanted);
    // Remembers the current record's order key while rows after it remain unread.
    void rememberPosted();
    // Drops the rows from `first` on that this dataset posted itself.
    void dropPostedCopies(size_t first);
    void beginInsert(bool atEnd);
    void moveTo(int index);

    std::string name_;
    std::unique_ptr<Impl> impl_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<DataSource*> sources_;
    Provider* provider_ = nullptr;
    bool declared_ = false;
    DatasetState state_ = DatasetState::Inactive;
    bool bof_ = true;
    bool eof_ = true;
    bool readOnly_ = false;
    bool fetchOnDemand_ = false;
    int controlsDisabled_ = 0;
    bool changedWhileDisabled_ = false;
    bool rowsChangedWhileDisabled_ = false;
    std::exception_ptr lastApplyError_;
    SaveOnPost saveOnPost_;
};

}  // namespace kel::dataset
