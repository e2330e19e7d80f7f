#include "platform/dataset/data_source.h"

#include <algorithm>

namespace kel::dataset {

DataSource::DataSource(ClientDataset* dataset) {
    setDataset(dataset);
}

DataSource::~DataSource() {
    if (dataset_) dataset_->detach(this);
}

void DataSource::setDataset(ClientDataset* dataset) {
    if (dataset == dataset_) return;
    if (dataset_) dataset_->detach(this);
    dataset_ = dataset;
    if (dataset_) dataset_->attach(this);
    datasetStateChanged();
    datasetDataChanged(nullptr);
}

DatasetState DataSource::state() const {
    return dataset_ ? dataset_->state() : DatasetState::Inactive;
}

DataSource::ObserverId DataSource::addObserver(Observer observer) {
    ObserverId id = nextId_++;
    observers_.push_back({id, std::make_shared<const Observer>(std::move(observer))});
    return id;
}

void DataSource::removeObserver(ObserverId id) {
    std::erase_if(observers_, [id](const Entry& entry) { return entry.id == id; });
}

template <typename Call>
void DataSource::notify(Call call) {
    // Observers may come and go while they are being told: walk the ids known at the start
    // and skip those that are gone by their turn. The observer is held so that removing it
    // inside the call does not destroy it while it runs.
    std::vector<ObserverId> ids;
    ids.reserve(observers_.size());
    for (const Entry& entry : observers_) ids.push_back(entry.id);
    for (ObserverId id : ids) {
        auto found = std::find_if(observers_.begin(), observers_.end(),
                                  [id](const Entry& entry) { return entry.id == id; });
        if (found == observers_.end()) continue;
        std::shared_ptr<const Observer> observer = found->observer;
        call(*observer);
    }
}

void DataSource::datasetStateChanged() {
    notify([this](const Observer& observer) {
        if (observer.stateChanged) observer.stateChanged(*this);
    });
}

void DataSource::datasetDataChanged(Field* field) {
    notify([this, field](const Observer& observer) {
        if (observer.dataChanged) observer.dataChanged(*this, field);
    });
}

void DataSource::datasetUpdateRecord() {
    notify([this](const Observer& observer) {
        if (observer.updateRecord) observer.updateRecord(*this);
    });
}

void DataSource::datasetDestroyed() {
    dataset_ = nullptr;
    datasetStateChanged();
}

bool DataSource::edit() {
    if (!dataset_ || !dataset_->active()) return false;
    if (dataset_->editing()) return true;
    if (!autoEdit_ || dataset_->state() != DatasetState::Browse) return false;
    if (editGuard_) editGuard_(*this, dataset_->isEmpty());
    // The guard may have changed the dataset or its state.
    if (!dataset_ || !dataset_->active()) return false;
    dataset_->edit();
    return dataset_->editing();
}

}  // namespace kel::dataset
