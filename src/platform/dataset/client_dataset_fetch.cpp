#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/core/error.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/dataset_impl.h"
#include "platform/sql/query.h"

// Reading a client dataset's rows from its cursor: all at open, or a batch at a time for a list
// read on demand, which may also hold a stretch of the rows elsewhere than from the first.

namespace kel::dataset {

using detail::CellView;

void ClientDataset::readRows(std::unique_ptr<sql::Query> query) {
    auto cursor = std::make_unique<Cursor>(std::move(query), currentDefs(), provider_->rowFilter());
    LoadedRows loaded;
    loaded.layout = cursor->layout();
    cursor->fetch(*loaded.arena, loaded.rows, fetchOnDemand_ ? detail::kFetchBatch : -1);
    replaceRows(std::move(loaded));
    if (!cursor->atEnd()) impl_->cursor = std::move(cursor);
}

void ClientDataset::setFetchOnDemand(bool onDemand) {
    if (active()) throw Error("Cannot change how an open dataset reads its rows");
    fetchOnDemand_ = onDemand;
}

bool ClientDataset::readOnly() const {
    // Rows posted to a list read on demand are told apart from the database's copies by their
    // order key.
    return readOnly_ || (fetchOnDemand_ && (!provider_ || provider_->orderKey().empty()));
}

bool ClientDataset::unreadAfter() const {
    return impl_->cursor != nullptr;
}

bool ClientDataset::unreadBefore() const {
    return impl_->firstKey.has_value();
}

int ClientDataset::fetchMore(int rows) {
    requireActive();
    Impl& impl = *impl_;
    if (!impl.cursor) return 0;
    const size_t first = impl.rows.size();
    try {
        impl.cursor->fetch(*impl.arena, impl.rows, rows);
    } catch (...) {
        impl.cursor.reset();
        throw;
    }
    if (impl.cursor->atEnd()) impl.cursor.reset();
    dropPostedCopies(first);
    const int added = static_cast<int>(impl.rows.size() - first);
    notifyRows(Change::Kind::RowsRead, static_cast<int>(first), added);
    return added;
}

int ClientDataset::fetchBefore(int rows) {
    requireActive();
    Impl& impl = *impl_;
    std::vector<detail::RowPtr> read;
    while (read.empty() && impl.firstKey) {
        const std::optional<Value> from =
            rows < 0 ? std::nullopt : provider_->keyBack(impl.firstKey, rows);
        Cursor cursor(provider_->openBefore(from, *impl.firstKey), currentDefs(),
                      provider_->rowFilter(), &impl.layout);
        cursor.fetch(*impl.arena, read, -1);
        impl.firstKey = from;
    }
    const int added = static_cast<int>(read.size());
    if (added == 0) return 0;
    impl.rows.insert(impl.rows.begin(), std::make_move_iterator(read.begin()),
                     std::make_move_iterator(read.end()));
    // Whatever stood at a position stands further on now.
    if (impl.current >= 0) impl.current += added;
    impl.insertPosition += added;
    for (Impl::Change& change : impl.log)
        if (change.live && change.kind == RowChange::Kind::Delete) change.position += added;
    notifyRows(Change::Kind::RowsRead, 0, added);
    return added;
}

void ClientDataset::fetchUpTo(int count) {
    while (static_cast<int>(impl_->rows.size()) < count && impl_->cursor)
        fetchMore(detail::kFetchBatch);
}

bool ClientDataset::canReadElsewhere() const {
    // Rows in the change log must stay where they are.
    return fetchOnDemand_ && provider_ && !provider_->orderKey().empty() && impl_->liveChanges == 0;
}

// firstKey is set after readRows because takeRows clears it. The flags bof_ and eof_ are left to
// the caller.
void ClientDataset::readFrom(const Value& key) {
    readRows(provider_->openFrom(key));
    impl_->firstKey = key;
    impl_->current = impl_->rows.empty() ? -1 : 0;
}

void ClientDataset::readToEnd() {
    if (!impl_->cursor) return;
    // The last batch of rows on, read where it starts: the first row's key is that start.
    std::unique_ptr<sql::Query> last;
    if (canReadElsewhere()) last = provider_->openLast(detail::kFetchBatch);
    if (!last || last->eof()) {
        fetchMore(-1);
        return;
    }
    const Value from = last->value(std::string_view(provider_->orderKey()));
    readRows(std::move(last));
    impl_->firstKey = from;
    fetchMore(-1);
    impl_->current = static_cast<int>(impl_->rows.size()) - 1;
}

void ClientDataset::readFromStart() {
    if (!impl_->firstKey) return;
    if (canReadElsewhere()) {
        readRows(provider_->open());
        impl_->current = impl_->rows.empty() ? -1 : 0;
    } else {
        fetchBefore(-1);
    }
}

bool ClientDataset::readFromRowWith(const Field& field, const Value& value,
                                    const detail::Cell& wanted) {
    if (allFetched()) return false;
    const Field& key = fieldByName(provider_->orderKey());
    // The server compares text without trailing blanks; the dataset compares it whole. Of the
    // rows that match exactly, the first in the key's order (nulls first, text by its bytes).
    std::optional<detail::Cell> first;
    std::optional<Value> firstKey;
    // Column 0 of this query is the order key and column 1 the searched field. The held rows stay
    // untouched until a match has been settled on.
    for (auto rows = provider_->openKeysWhere(field.name(), value); !rows->eof(); rows->next()) {
        try {
            const detail::Cell found = detail::toCell(field.def(), rows->value(1), impl_->storage);
            if (!detail::sameCell(field.type(), found.view(), wanted.view())) continue;
            detail::Cell cell = detail::toCell(key.def(), rows->value(0), impl_->storage);
            if (!first || detail::cellBefore(key.type(), cell.view(), first->view())) {
                first = std::move(cell);
                firstKey = rows->value(0);
            }
        } catch (const Error&) {
            continue;  // a value the fields cannot hold is no match
        }
    }
    if (!firstKey) return false;
    readFrom(*firstKey);
    return true;
}

bool ClientDataset::readFromRowAt(const Field& field, const Value& key,
                                  const detail::Cell& wanted) {
    auto rows = provider_->openFrom(key);
    if (rows->eof()) return false;
    try {
        const detail::Cell first = detail::toCell(
            field.def(), rows->value(std::string_view(field.name())), impl_->storage);
        if (!detail::sameCell(field.type(), first.view(), wanted.view())) return false;
    } catch (const Error&) {
        return false;  // a value the field cannot hold is no match
    }
    readRows(std::move(rows));
    impl_->firstKey = key;
    impl_->current = impl_->rows.empty() ? -1 : 0;
    return true;
}

// Keys matter only while a cursor is left, since without one the row cannot arrive a second time.
void ClientDataset::rememberPosted() {
    Impl& impl = *impl_;
    if (!impl.cursor || impl.current < 0) return;
    const Field& key = fieldByName(provider_->orderKey());
    impl.postedKeys.push_back(detail::toValue(
        key.def(), impl.layout.read(impl.rows[impl.current].get(), key.index()), impl.storage));
}

// A row from index first onwards is dropped if its key was posted and a row before first equals it
// in every field. A row with a posted key but other contents stays.
void ClientDataset::dropPostedCopies(size_t first) {
    Impl& impl = *impl_;
    if (impl.postedKeys.empty()) return;
    const Field& key = fieldByName(provider_->orderKey());
    auto sameRow = [&](const std::byte* a, const std::byte* b) {
        for (const auto& field : fields_)
            if (!detail::sameCell(field->type(), impl.layout.read(a, field->index()),
                                  impl.layout.read(b, field->index())))
                return false;
        return true;
    };
    auto postedHere = [&](const detail::RowPtr& row) {
        const Value value =
            detail::toValue(key.def(), impl.layout.read(row.get(), key.index()), impl.storage);
        if (std::find(impl.postedKeys.begin(), impl.postedKeys.end(), value) ==
            impl.postedKeys.end())
            return false;
        return std::any_of(
            impl.rows.begin(), impl.rows.begin() + first,
            [&](const detail::RowPtr& held) { return sameRow(held.get(), row.get()); });
    };
    impl.rows.erase(std::remove_if(impl.rows.begin() + first, impl.rows.end(), postedHere),
                    impl.rows.end());
}

void ClientDataset::refresh() {
    checkBrowseMode();
    if (changeCount() > 0) throw Error("Must apply updates before refreshing data");
    if (!provider_) throw Error(detail::kNoProvider);
    Impl& impl = *impl_;
    const int position = impl.current;
    // The same stretch of rows again, from where it started.
    if (const std::optional<Value> from = impl.firstKey)
        readFrom(*from);
    else
        readRows(provider_->open());
    fetchUpTo(position + 1);
    bof_ = eof_ = impl.rows.empty();
    if (!impl.rows.empty() && position <= 0 && !impl.firstKey) bof_ = true;
    moveTo(std::max(position, 0));
}

}  // namespace kel::dataset
