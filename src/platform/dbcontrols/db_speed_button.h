#pragma once

#include <cstdint>

#include "platform/dataset/data_source.h"
#include "platform/ui/speed_button.h"

namespace kel::dbcontrols {

// What a data-aware button does to its data source's dataset after its handler.
enum class DataAction {
    None,
    First,
    Prior,
    Next,
    Last,
    Insert,
    Append,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh
};

// Conditions under which a data-aware button disables itself.
enum DisableReason : std::uint8_t {
    drBOF = 1 << 0,         // at the beginning
    drEOF = 1 << 1,         // at the end
    drReadonly = 1 << 2,    // the dataset cannot be modified
    drNotEditing = 1 << 3,  // neither editing nor inserting
    drEditing = 1 << 4,     // editing or inserting
    drEmpty = 1 << 5,       // no records (at the beginning and at the end)
};
using DisableReasons = std::uint8_t;

// The data-aware tool button: bound to a data source, it applies its data action to the
// dataset after its click handler, and (with runtime enabling on) enables itself whenever the
// dataset opens, closes, changes state, data or record, unless one of its disable reasons holds.
class DBSpeedButton : public ui::SpeedButton {
public:
    explicit DBSpeedButton(QWidget* parent);

    void setDataSource(dataset::DataSource* source);
    dataset::DataSource* dataSource() const { return subscription_.source(); }
    void setDataAction(DataAction action) { action_ = action; }
    DataAction dataAction() const { return action_; }
    void setDisableReasons(DisableReasons reasons);
    DisableReasons disableReasons() const { return reasons_; }
    // Asks "Delete record?" before a delete; "no" ends the click.
    void setConfirmDelete(bool confirm) { confirmDelete_ = confirm; }
    bool confirmDelete() const { return confirmDelete_; }
    // Automatic enabling; off leaves the enabled state to the program.
    void setRuntimeEnabled(bool on);
    bool runtimeEnabled() const { return runtimeEnabled_; }

    // Whether the automatic enabling would enable the button now.
    bool computeEnabled() const;
    void updateEnabled();

protected:
    void clickSteps() override;

private:
    void applyDataAction(dataset::ClientDataset& dataset);

    dataset::Subscription subscription_;
    DataAction action_ = DataAction::None;
    DisableReasons reasons_ = 0;
    bool confirmDelete_ = true;
    bool runtimeEnabled_ = true;
};

}  // namespace kel::dbcontrols
