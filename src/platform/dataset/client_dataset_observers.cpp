#include <algorithm>
#include <utility>

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"

// The data sources a client dataset tells of its state and data changes.

namespace kel::dataset {

void ClientDataset::attach(DataSource* source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void ClientDataset::detach(DataSource* source) {
    std::erase(sources_, source);
}

template <typename Call>
void ClientDataset::forEachSource(Call call) {
    // A handler may attach or detach data sources while they are being told.
    std::vector<DataSource*> snapshot = sources_;
    for (DataSource* source : snapshot)
        if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) call(*source);
}

void ClientDataset::notifyStateChanged() {
    forEachSource([](DataSource& source) { source.datasetStateChanged(); });
}

void ClientDataset::enableControls(bool tell) {
    if (controlsDisabled_ == 0 || --controlsDisabled_ > 0) return;
    const bool changed = std::exchange(changedWhileDisabled_, false);
    if (changed && tell) notifyDataChanged(nullptr);
}

void ClientDataset::notifyDataChanged(Field* field) {
    if (controlsDisabled_ > 0) {
        changedWhileDisabled_ = true;
        return;
    }
    forEachSource([field](DataSource& source) { source.datasetDataChanged(field); });
}

void ClientDataset::notifyUpdateRecord() {
    forEachSource([](DataSource& source) { source.datasetUpdateRecord(); });
}

}  // namespace kel::dataset
