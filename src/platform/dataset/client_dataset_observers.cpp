#include <algorithm>
#include <utility>

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset_impl.h"

// The data sources a client dataset tells of what changed.

namespace kel::dataset {

void ClientDataset::attach(DataSource* source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void ClientDataset::detach(DataSource* source) {
    std::erase(sources_, source);
}

void ClientDataset::notify(const Change& change) {
    if (controlsDisabled_ > 0 && change.kind != Change::Kind::State &&
        change.kind != Change::Kind::UpdateRecord) {
        const bool rows = change.kind != Change::Kind::Record && change.kind != Change::Kind::Field;
        (rows ? rowsChangedWhileDisabled_ : changedWhileDisabled_) = true;
        return;
    }
    // A handler may attach or detach data sources while they are being told.
    std::vector<DataSource*> snapshot = sources_;
    for (DataSource* source : snapshot)
        if (std::find(sources_.begin(), sources_.end(), source) != sources_.end())
            source->datasetChanged(change);
}

void ClientDataset::notifyRecord() {
    notify({.kind = Change::Kind::Record, .row = currentRow()});
}

void ClientDataset::notifyRows(Change::Kind kind, int first, int count) {
    if (count > 0) notify({.kind = kind, .first = first, .count = count});
}

int ClientDataset::currentRow() const {
    return state_ == DatasetState::Insert ? -1 : impl_->current;
}

void ClientDataset::enableControls(bool tell) {
    if (controlsDisabled_ == 0 || --controlsDisabled_ > 0) return;
    const bool changed = std::exchange(changedWhileDisabled_, false);
    // Rows that came or went cannot be undone unseen: the sources take all rows afresh.
    const bool rowsChanged = std::exchange(rowsChangedWhileDisabled_, false);
    if (rowsChanged) notify({.kind = Change::Kind::RowsReplaced});
    if ((changed && tell) || rowsChanged) notifyRecord();
}

}  // namespace kel::dataset
