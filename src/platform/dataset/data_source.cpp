/*
 * Passes dataset changes on to observers and starts edits for controls. The data source owns a
 * registry of observers; each subscription holds it weakly and finds its own entry by id, so
 * either may be destroyed first. Changes arrive from the dataset through datasetChanged, once
 * setDataset has attached this source to it.
 */
#include "platform/dataset/data_source.h"

#include <algorithm>
#include <utility>

namespace kel::dataset {

namespace detail {

struct ObserverRegistry {
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<const DataSource::Observer> observer;
    };
    DataSource* source;
    std::vector<Entry> entries;
    // Ids start at 1 and are not given twice, so the 0 of an empty subscription matches no entry.
    std::uint64_t nextId = 1;
};

}  // namespace detail

Subscription::~Subscription() {
    reset();
}

Subscription::Subscription(Subscription&& other) noexcept
    : registry_(std::move(other.registry_)),
      observed_(std::exchange(other.observed_, nullptr)),
      id_(std::exchange(other.id_, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // The observer held so far goes first; on self-assignment this would remove the very one
        // to be kept, hence the test above.
        reset();
        registry_ = std::move(other.registry_);
        observed_ = std::exchange(other.observed_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

DataSource* Subscription::source() const {
    // The plain pointer dangles once the registry is gone, so expiry must be tested first.
    return registry_.expired() ? nullptr : observed_->source;
}

void Subscription::reset() noexcept {
    if (auto registry = registry_.lock())
        std::erase_if(registry->entries, [this](const auto& entry) { return entry.id == id_; });
    registry_.reset();
    observed_ = nullptr;
    id_ = 0;
}

DataSource::DataSource(ClientDataset* dataset)
    : registry_(std::make_shared<detail::ObserverRegistry>(this)) {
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
    datasetChanged({.kind = Change::Kind::State});
    // Asked only after the state change was told, since an observer may have switched or closed
    // the dataset.
    const bool shown = dataset_ && dataset_->active();
    datasetChanged({.kind = Change::Kind::Record, .row = shown ? dataset_->currentRow() : -1});
}

DatasetState DataSource::state() const {
    return dataset_ ? dataset_->state() : DatasetState::Inactive;
}

Subscription DataSource::subscribe(Observer observer) {
    const std::uint64_t id = registry_->nextId++;
    registry_->entries.push_back({id, std::make_shared<const Observer>(std::move(observer))});
    return Subscription(registry_, id);
}

void DataSource::datasetChanged(const Change& change) {
    // Observers may come and go while they are being told: walk the ids known at the start
    // and skip those that are gone by their turn. The observer is held so that removing it
    // inside the call does not destroy it while it runs.
    auto& entries = registry_->entries;
    std::vector<std::uint64_t> ids;
    ids.reserve(entries.size());
    for (const auto& entry : entries) ids.push_back(entry.id);
    // If observers 1, 2 and 3 are known and 1 removes 2 and adds 4, the calls go to 1 and 3.
    for (std::uint64_t id : ids) {
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [id](const auto& entry) { return entry.id == id; });
        if (found == entries.end()) continue;
        std::shared_ptr<const Observer> observer = found->observer;
        (*observer)(*this, change);
    }
}

void DataSource::datasetDestroyed() {
    // Cleared first, so an observer that asks for the state gets Inactive; the dying dataset needs
    // no detach.
    dataset_ = nullptr;
    datasetChanged({.kind = Change::Kind::State});
}

bool DataSource::edit() {
    if (!dataset_ || !dataset_->active()) return false;
    if (dataset_->editing()) return true;
    if (!autoEdit_ || dataset_->state() != DatasetState::Browse) return false;
    if (editGuard_) editGuard_(*this, dataset_->isEmpty());
    // The guard may have changed the dataset or its state.
    if (!dataset_ || !dataset_->active()) return false;
    startingEdit_ = true;
    try {
        dataset_->edit();
    } catch (...) {
        // Without this, a handler that throws would leave startingEdit() true after the failure.
        startingEdit_ = false;
        throw;
    }
    startingEdit_ = false;
    return dataset_->editing();
}

}  // namespace kel::dataset
