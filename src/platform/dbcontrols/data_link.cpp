#include "platform/dbcontrols/data_link.h"

#include "platform/core/error.h"
#include "platform/ui/dispatcher.h"

namespace kel::dbcontrols {

DataLink::DataLink(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

DataLink::~DataLink() {
    unbind();
}

void DataLink::bind(dataset::DataSource* source, std::string fieldName) {
    unbind();
    source_ = source;
    fieldName_ = std::move(fieldName);
    if (source_) {
        dataset::DataSource::Observer observer;
        observer.dataChanged = [this](dataset::DataSource&, dataset::Field* changed) {
            if (!changed || changed->name() == fieldName_) reload();
        };
        observer.stateChanged = [this](dataset::DataSource&) { reload(); };
        observer.updateRecord = [this](dataset::DataSource&) {
            if (callbacks_.updateRecord) callbacks_.updateRecord();
        };
        observer_ = source_->addObserver(std::move(observer));
    }
    reload();
}

void DataLink::unbind() {
    if (source_ && observer_) source_->removeObserver(observer_);
    source_ = nullptr;
    observer_ = 0;
}

dataset::Field* DataLink::field() const {
    if (!source_ || fieldName_.empty()) return nullptr;
    dataset::ClientDataset* dataset = source_->dataset();
    if (!dataset || !dataset->active()) return nullptr;
    return dataset->findField(fieldName_);
}

bool DataLink::datasetEditing() const {
    return source_ && source_->dataset() && source_->dataset()->editing();
}

void DataLink::reload() {
    if (loading_) return;
    loading_ = true;
    try {
        if (callbacks_.load) callbacks_.load();
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
}

bool DataLink::beginEdit() {
    if (!source_ || !source_->dataset()) return false;
    if (datasetEditing()) return true;
    bool editing = false;
    ui::dispatch([&] { editing = source_->edit(); });
    return editing && datasetEditing();
}

bool DataLink::assign(const std::function<void(dataset::Field&)>& set) {
    const bool stored = ui::dispatch([&] {
        dataset::Field* target = field();
        if (!target) throw Error(format("Field '%s' not found", fieldName_));
        set(*target);
    });
    if (!stored) reload();
    return stored;
}

void DataLink::assignOrThrow(const std::function<void(dataset::Field&)>& set) {
    try {
        dataset::Field* target = field();
        if (!target) throw Error(format("Field '%s' not found", fieldName_));
        set(*target);
    } catch (...) {
        reload();
        throw;
    }
}

}  // namespace kel::dbcontrols
