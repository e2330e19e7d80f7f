#pragma once

#include <QToolButton>
#include <cstdint>
#include <functional>

#include "platform/dataset/data_source.h"

namespace kel::ui {

// A flat toolbar button with its picture above the caption. Its click operation is the same
// whether the mouse or the program (a shortcut) starts it, and runs through the dispatcher.
class SpeedButton : public QToolButton {
public:
    explicit SpeedButton(QWidget* parent);

    // The button's click handler (the design's OnClick); may end the click with the silent abort.
    void setOnClick(std::function<void()> handler) { onClick_ = std::move(handler); }
    bool hasOnClick() const { return static_cast<bool>(onClick_); }

    // The click operation. Returns true when it ran to its end.
    bool performClick();

protected:
    // Drawn as the designs' speed buttons: picture above the caption, the caption never
    // elided, a bevel only while the mouse is over it or it is pressed.
    void paintEvent(QPaintEvent* event) override;
    // The steps of a click; the data-aware button adds its own after the handler.
    virtual void clickSteps();
    void runOnClick();

private:
    std::function<void()> onClick_;
};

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
class DBSpeedButton : public SpeedButton {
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

}  // namespace kel::ui
