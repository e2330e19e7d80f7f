#include "platform/dbcontrols/data_link.h"

#include "platform/core/error.h"
#include "platform/ui/dispatcher.h"

namespace kel::dbcontrols {

DataLink::DataLink(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

void DataLink::bind(dataset::DataSource* source, std::string fieldName) {
    unbind();
    fieldName_ = std::move(fieldName);
    if (source) {
        dataset::DataSource::Observer observer;
        observer.dataChanged = [this](dataset::DataSource&, dataset::Field* changed) {
            if (!changed || changed->name() == fieldName_) reload();
        };
        observer.stateChanged = [this](dataset::DataSource&) { reload(); };
        observer.updateRecord = [this](dataset::DataSource&) {
            if (callbacks_.updateRecord) callbacks_.updateRecord();
        };
        subscription_ = source->subscribe(std::move(observer));
    }
    reload();
}

void DataLink::unbind() {
    subscription_.reset();
}

dataset::Field* DataLink::field() const {
    dataset::DataSource* source = subscription_.source();
    if (!source || fieldName_.empty()) return nullptr;
    dataset::ClientDataset* dataset = source->dataset();
    if (!dataset || !dataset->active()) return nullptr;
    return dataset->findField(fieldName_);
}

bool DataLink::datasetEditing() const {
    dataset::DataSource* source = subscription_.source();
    return source && source->dataset() && source->dataset()->editing();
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
    dataset::DataSource* source = subscription_.source();
    if (!source || !source->dataset()) return false;
    if (datasetEditing()) return true;
    bool editing = false;
    ui::dispatch([&] { editing = source->edit(); });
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
