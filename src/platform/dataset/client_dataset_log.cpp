/*
 * Keeps track of what differs between the rows in memory and the database. Each logged row block
 * carries a change id, which is its entry's index in the log plus one; 0 means the row is
 * unchanged. Entries are marked dead rather than erased, so the ids of other rows stay right, and
 * the log is cleared once dropChange retires the last live entry. applyUpdates collects the live
 * entries, has the provider write them and drops those that were applied; addUpdates, checkUpdates
 * and dropUpdates do the same in separate steps around a block.
 */
#include <utility>

#include "platform/core/error.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/dataset_impl.h"
#include "platform/sql/query.h"

// The change log of a client dataset: what posts and deletions leave in it, writing it back
// through the provider, and taking rows into the baseline without writing them.

namespace kel::dataset {

using detail::Cell;
using detail::CellView;
using detail::RowLayout;
using detail::RowPtr;

void ClientDataset::Impl::logChange(RowChange::Kind kind, RowPtr original, std::byte* row) {
    log.push_back({kind, std::move(original), row, true});
    ++liveChanges;
    // The size after the push is the id: the first entry gets 1, which keeps 0 free for rows
    // without a change.
    if (row) RowLayout::setChangeId(row, static_cast<uint32_t>(log.size()));
}

// However often a row is edited it has one entry, and its kind stays too: an inserted row that is
// edited later is still an insert.
void ClientDataset::Impl::logEdit(RowPtr before, std::byte* row) {
    uint32_t id = RowLayout::changeId(before.get());
    if (id == 0) {
        logChange(RowChange::Kind::Modify, std::move(before), row);
        return;
    }
    // Already logged: the log keeps the values first read and follows the new block.
    RowLayout::setChangeId(row, id);
    log[id - 1].row = row;
}

void ClientDataset::Impl::logDelete(RowPtr removed, int position) {
    uint32_t id = RowLayout::changeId(removed.get());
    if (id == 0) {
        logChange(RowChange::Kind::Delete, std::move(removed), nullptr);
        log.back().position = position;
        return;
    }
    Change& change = log[id - 1];
    if (change.kind == RowChange::Kind::Insert) {
        // Inserted and deleted before being applied: the database never needs to see it.
        change.live = false;
        --liveChanges;
    } else {
        // The original remains as first read, so the deletion carries the database's values, and
        // restoring the row brings it back without its edits.
        change.kind = RowChange::Kind::Delete;
        change.position = position;
    }
    // The block belongs to removed and goes with it on return, so the entry must not keep pointing
    // there.
    change.row = nullptr;
}

int ClientDataset::changeCount() const {
    return active() ? impl_->liveChanges : 0;
}

std::vector<std::string> ClientDataset::columnNames() const {
    std::vector<std::string> columns;
    for (const auto& field : fields_) columns.push_back(field->name());
    return columns;
}

// Follows the order of fields_, as columnNames does, so values and names line up by position.
std::vector<Value> ClientDataset::valuesOf(const std::byte* row) const {
    const Impl& impl = *impl_;
    std::vector<Value> values;
    values.reserve(fields_.size());
    for (const auto& field : fields_)
        values.push_back(
            detail::storedValue(field->def(), impl.layout.read(row, field->index()), impl.storage));
    return values;
}

// Fills logIndex in step with the result: changes[i] comes from log[logIndex[i]]. With three
// entries of which the second is dead, logIndex becomes 0, 2.
std::vector<RowChange> ClientDataset::pendingChanges(std::vector<size_t>& logIndex) {
    Impl& impl = *impl_;
    auto values = [this](const std::byte* row) { return valuesOf(row); };
    std::vector<RowChange> changes;
    for (size_t i = 0; i < impl.log.size(); ++i) {
        const Impl::Change& change = impl.log[i];
        if (!change.live) continue;
        RowChange rowChange{change.kind, {}, {}};
        if (change.original) rowChange.oldValues = values(change.original.get());
        if (change.row) rowChange.newValues = values(change.row);
        changes.push_back(std::move(rowChange));
        logIndex.push_back(i);
    }
    return changes;
}

int ClientDataset::applyUpdates(int maxErrors, sql::TransactionScope* scope) {
    checkBrowseMode();
    if (!provider_) throw Error(detail::kNoProvider);
    lastApplyError_ = nullptr;
    std::vector<size_t> logIndex;
    const std::vector<RowChange> changes = pendingChanges(logIndex);
    if (changes.empty()) return 0;

    ApplyResult result = provider_->apply(columnNames(), changes, maxErrors, scope);
    // Changes that were not applied stay in the log for another attempt. The indexes hold
    // throughout, since the log is cleared only when its last live change is dropped.
    for (size_t i = 0; i < changes.size(); ++i)
        if (result.applied[i]) impl_->dropChange(logIndex[i]);
    lastApplyError_ = result.firstError;
    return result.errorCount;
}

// Writes the record being edited straight from the buffer, leaving the log and the rows untouched.
void ClientDataset::applyRecord() {
    if (!editing()) throw Error("Dataset not in edit or insert mode");
    if (!provider_) throw Error(detail::kNoProvider);
    Impl& impl = *impl_;
    RowChange change;
    for (const auto& field : fields_)
        change.newValues.push_back(
            detail::storedValue(field->def(), impl.buffer[field->index()].view(), impl.storage));
    if (state_ == DatasetState::Edit) {
        const std::byte* row = impl.rows[impl.current].get();
        const uint32_t id = RowLayout::changeId(row);
        const Impl::Change* logged = id ? &impl.log[id - 1] : nullptr;
        // A row the log still holds as inserted is not in the database yet.
        if (!logged || logged->kind != RowChange::Kind::Insert) {
            change.kind = RowChange::Kind::Modify;
            // After an earlier post that was not applied, the database still holds the logged
            // original rather than the values in the row, so the original serves as the old
            // values.
            change.oldValues = valuesOf(logged ? logged->original.get() : row);
        }
    }
    const ApplyResult result = provider_->apply(columnNames(), {&change, 1}, 0);
    if (result.errorCount) std::rethrow_exception(result.firstError);
}

// Only adds the writes to the block; the log stays as it is until dropUpdates. The indexes
// returned refer to the log as it now stands, so it should not change between the two calls.
ClientDataset::BlockUpdates ClientDataset::addUpdates(sql::Block& block) {
    checkBrowseMode();
    if (!provider_) throw Error(detail::kNoProvider);
    BlockUpdates updates;
    provider_->addChanges(block, columnNames(), pendingChanges(updates.logIndex));
    return updates;
}

void ClientDataset::checkUpdates(const BlockUpdates& updates, const sql::LookupRow& row) const {
    provider_->checkChanges(row, updates.logIndex.size());
}

void ClientDataset::dropUpdates(const BlockUpdates& updates) {
    for (size_t index : updates.logIndex) impl_->dropChange(index);
}

void ClientDataset::Impl::dropChange(size_t logIndex) {
    Change& change = log[logIndex];
    if (!change.live) return;
    change.live = false;
    change.original.reset();
    // With its id back at 0, the row's next edit starts a new entry with the present values as its
    // original.
    if (change.row) RowLayout::setChangeId(change.row, 0);
    change.row = nullptr;
    // Erasing a single entry would shift the ones after it and make their rows' ids point to the
    // wrong change.
    if (--liveChanges == 0) log.clear();
}

void ClientDataset::acceptRecord() {
    requireActive();
    if (editing()) throw Error("Cannot accept a record that is being edited");
    Impl& impl = *impl_;
    if (impl.current < 0) return;
    uint32_t id = RowLayout::changeId(impl.rows[impl.current].get());
    if (id != 0) impl.dropChange(id - 1);
}

void ClientDataset::acceptRecord(const sql::Query& databaseRow) {
    requireActive();
    if (editing()) throw Error("Cannot accept a record that is being edited");
    Impl& impl = *impl_;
    if (impl.current < 0) return;
    if (databaseRow.eof()) throw Error("No database row to accept the record with");
    // All cells are converted before the row is touched, so a missing column or an overlong value
    // throws with row and log unchanged.
    std::vector<Cell> cells(fields_.size());
    for (const auto& field : fields_) {
        int column = databaseRow.columnIndex(field->name());
        if (column < 0) throw Error(kel::format("Field '%s' not found", field->name()));
        Cell& cell = cells[field->index()];
        if (databaseRow.isNull(column)) continue;
        // Raw bytes go in without conversion here, so the field's size has to be checked by hand.
        if (field->type() == ColumnType::Text && impl.storage == detail::TextStorage::Cp950 &&
            databaseRow.columns()[column].type == ColumnType::Text) {
            cell = {false, 0, 0, std::string(databaseRow.rawText(column))};
            if (field->size() > 0 && cell.text.size() > static_cast<size_t>(field->size()))
                throw detail::tooLong(field->def(), cell.text.size());
        } else {
            cell = detail::toCell(field->def(), databaseRow.value(column), impl.storage);
        }
    }
    std::vector<CellView> views(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) views[i] = cells[i].view();
    RowPtr row = impl.layout.pack(views);
    uint32_t id = RowLayout::changeId(impl.rows[impl.current].get());
    // Must precede replacing the row, because dropChange writes to the old block.
    if (id != 0) impl.dropChange(id - 1);
    impl.rows[impl.current] = std::move(row);
    // Reads the key from the new current row, so it follows the replacement. Unread rows may still
    // include this one, and fetchMore uses the key to leave out the copy.
    rememberPosted();
    notifyRecord();
}

bool ClientDataset::restoreLastDeletion() {
    requireActive();
    if (editing()) throw Error("Cannot restore a record while one is being edited");
    Impl& impl = *impl_;
    for (size_t i = impl.log.size(); i-- > 0;) {
        Impl::Change& change = impl.log[i];
        if (!change.live || change.kind != RowChange::Kind::Delete) continue;
        // Fewer rows may be left than at the deletion: position 5 with 3 rows becomes 3, the end.
        const int position = std::min(change.position, static_cast<int>(impl.rows.size()));
        // The block moves out of the entry before dropChange resets original, which would
        // otherwise release it.
        impl.rows.insert(impl.rows.begin() + position, std::move(change.original));
        // The record that was current stays the record it was until the move.
        if (impl.current >= position) ++impl.current;
        impl.dropChange(i);
        notifyRows(Change::Kind::RowsInserted, position, 1);
        bof_ = eof_ = false;
        moveTo(position);
        return true;
    }
    return false;
}

}  // namespace kel::dataset
