#include <algorithm>
#include <utility>

#include "platform/core/error.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/dataset_impl.h"
#include "platform/sql/query.h"

// Reading a client dataset's rows from its cursor: all at open, or a batch at a time for a list
// read on demand, and again at a refresh.

namespace kel::dataset {

void ClientDataset::readRows(std::unique_ptr<sql::Query> query) {
    auto cursor = std::make_unique<Cursor>(std::move(query), currentDefs(), provider_->rowFilter());
    LoadedRows loaded;
    loaded.layout = cursor->layout();
    cursor->fetch(*loaded.arena, loaded.rows, fetchOnDemand_ ? detail::kFetchBatch : -1);
    impl_->takeRows(std::move(loaded));
    if (!cursor->atEnd()) impl_->cursor = std::move(cursor);
}

void ClientDataset::setFetchOnDemand(bool onDemand) {
    if (active()) throw Error("Cannot change how an open dataset reads its rows");
    fetchOnDemand_ = onDemand;
}

bool ClientDataset::allFetched() const {
    return !impl_->cursor;
}

uint64_t ClientDataset::rowsVersion() const {
    return impl_->rowsVersion;
}

int ClientDataset::fetchMore(int rows) {
    requireActive();
    Impl& impl = *impl_;
    if (!impl.cursor) return 0;
    int added = 0;
    try {
        added = impl.cursor->fetch(*impl.arena, impl.rows, rows);
    } catch (...) {
        impl.cursor.reset();
        throw;
    }
    if (impl.cursor->atEnd()) impl.cursor.reset();
    return added;
}

void ClientDataset::fetchUpTo(int count) {
    while (static_cast<int>(impl_->rows.size()) < count && impl_->cursor)
        fetchMore(detail::kFetchBatch);
}

void ClientDataset::refresh() {
    checkBrowseMode();
    if (changeCount() > 0) throw Error("Must apply updates before refreshing data");
    if (!provider_) throw Error(detail::kNoProvider);
    Impl& impl = *impl_;
    const int position = impl.current;
    readRows(provider_->open(fetchOnDemand_));
    fetchUpTo(position + 1);
    bof_ = eof_ = impl.rows.empty();
    if (!impl.rows.empty() && position <= 0) bof_ = true;
    moveTo(std::max(position, 0));
}

}  // namespace kel::dataset
