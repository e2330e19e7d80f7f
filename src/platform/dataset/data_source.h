#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dataset/client_dataset.h"

namespace kel::dataset {

class DataSource;
namespace detail {
struct ObserverRegistry;
}

// An observer's hold on a data source: destroying (or resetting) it removes the observer.
// Safe in either order: a subscription that outlives its data source does nothing and reports
// no source. Move-only; an empty or moved-from subscription holds nothing.
class Subscription {
public:
    Subscription() = default;
    ~Subscription();
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // The data source observed; nullptr when empty or when the data source is gone.
    DataSource* source() const;
    void reset() noexcept;  // removes the observer now

private:
    friend class DataSource;
    Subscription(const std::shared_ptr<detail::ObserverRegistry>& registry, std::uint64_t id)
        : registry_(registry), observed_(registry.get()), id_(id) {}

    std::weak_ptr<detail::ObserverRegistry> registry_;
    // The registry while registry_ has not expired: controls ask for their source at every
    // cell they paint, and checking for expiry costs no atomic update, where lock() costs two.
    detail::ObserverRegistry* observed_ = nullptr;
    std::uint64_t id_ = 0;
};

// Links data-aware controls, grids and tool buttons to a dataset: it relays what changed in the
// dataset (a Change) to every observer and starts edits on behalf of a control whose user
// begins typing. The dataset can be changed or removed at any time; observers hear of that as
// a state change followed by a record change.
class DataSource {
public:
    explicit DataSource(ClientDataset* dataset = nullptr);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    ClientDataset* dataset() const { return dataset_; }
    void setDataset(ClientDataset* dataset);  // observers get a state and a record change
    // Inactive when there is no dataset.
    DatasetState state() const;

    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }

    // What an observer hears: every change of the dataset, as it happens.
    using Observer = std::function<void(DataSource&, const Change&)>;
    // The observer hears until the subscription ends. Safe during a notification: an observer
    // added then is not called for it, one removed then is not called any more.
    [[nodiscard]] Subscription subscribe(Observer observer);

    // Runs before a user-started edit; may refuse it by throwing kel::SilentAbort. Told whether
    // the dataset is empty, in which case the edit becomes a new record.
    using EditGuard = std::function<void(DataSource&, bool datasetEmpty)>;
    void setEditGuard(EditGuard guard) { editGuard_ = std::move(guard); }

    // The entry data-aware controls use when the user starts changing a value: with autoEdit
    // on and the dataset browsing, runs the guard and then edit() (insert() when empty).
    // Returns whether the dataset is now editing or inserting. Exceptions propagate.
    bool edit();
    // True while edit() starts the edit or new record, so that the dataset's handlers can tell
    // a record the user started by typing from one started by a button.
    bool startingEdit() const { return startingEdit_; }

private:
    friend class ClientDataset;
    void datasetChanged(const Change& change);
    void datasetDestroyed();

    ClientDataset* dataset_ = nullptr;
    bool autoEdit_ = true;
    bool startingEdit_ = false;
    EditGuard editGuard_;
    // Shared with the subscriptions, which hold it weakly: it goes with the data source.
    std::shared_ptr<detail::ObserverRegistry> registry_;
};

}  // namespace kel::dataset
