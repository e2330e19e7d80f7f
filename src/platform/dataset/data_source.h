#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dataset/client_dataset.h"

namespace kel::dataset {

// Links data-aware controls and tool buttons to a dataset: it relays the dataset's state and
// data changes to every observer and starts edits on behalf of a control whose user begins
// typing. The dataset can be changed or removed at any time; observers hear of that too.
class DataSource {
public:
    explicit DataSource(ClientDataset* dataset = nullptr);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    ClientDataset* dataset() const { return dataset_; }
    void setDataset(ClientDataset* dataset);  // observers get a state and a data change
    // Inactive when there is no dataset.
    DatasetState state() const;

    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }

    // What an observer hears. Any member may be empty. dataChanged gets the field after an
    // assignment to it, nullptr after a change of the record (scroll, post, cancel, delete,
    // open, refresh). updateRecord runs when the dataset is about to post (it can run twice for
    // one post): a control writes text the user typed and it has not written yet into its field.
    struct Observer {
        std::function<void(DataSource&)> stateChanged;
        std::function<void(DataSource&, Field*)> dataChanged;
        std::function<void(DataSource&)> updateRecord;
    };
    using ObserverId = std::uint64_t;
    // Safe to call during a notification: an observer added then is not called for it, one
    // removed then is not called any more.
    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

    // Runs before a user-started edit; may refuse it by throwing kel::SilentAbort. Told whether
    // the dataset is empty, in which case the edit becomes a new record.
    using EditGuard = std::function<void(DataSource&, bool datasetEmpty)>;
    void setEditGuard(EditGuard guard) { editGuard_ = std::move(guard); }

    // The entry data-aware controls use when the user starts changing a value: with autoEdit
    // on and the dataset browsing, runs the guard and then edit() (insert() when empty).
    // Returns whether the dataset is now editing or inserting. Exceptions propagate.
    bool edit();

private:
    friend class ClientDataset;
    void datasetStateChanged();
    void datasetDataChanged(Field* field);
    void datasetUpdateRecord();
    void datasetDestroyed();

    template <typename Call>
    void notify(Call call);

    struct Entry {
        ObserverId id;
        std::shared_ptr<const Observer> observer;
    };
    ClientDataset* dataset_ = nullptr;
    bool autoEdit_ = true;
    EditGuard editGuard_;
    std::vector<Entry> observers_;
    ObserverId nextId_ = 1;
};

}  // namespace kel::dataset
