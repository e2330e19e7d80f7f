#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <optional>
#include <span>

#include "platform/dataset/data_source.h"
#include "platform/dbcontrols/db_check_box.h"
#include "platform/dbcontrols/db_combo_box.h"
#include "platform/dbcontrols/db_edit.h"
#include "platform/dbcontrols/db_lookup_combo.h"
#include "platform/dbcontrols/db_memo.h"
#include "platform/dbcontrols/db_radio_group.h"
#include "platform/dbcontrols/db_speed_button.h"
#include "platform/dbcontrols/look.h"
#include "platform/dbcontrols/mask_edit.h"
#include "platform/ui/window_design.h"

// The controls of a window's design: each row names the window member that holds its control,
// and the member's type chooses how the row sets it up and binds it to the window's data
// source.

namespace kel::dbcontrols {

// A colour as the window system numbers it (0x00BBGGRR); none keeps the colour of the look.
using Colour = std::optional<unsigned>;

// What a row sets on its control. `field`, `readOnly`, `colour`, `look` and `text` count only
// for the kinds of control that have them.
struct ControlSettings {
    const char* field;  // "" when not bound
    bool readOnly;
    Colour colour;
    Look look;
    const char* text = "";  // a check box's caption, a mask edit's edit mask
};

// Each kind of control set up from its row: the overload is chosen by the control's type.
void setUp(DBEdit& edit, const ControlSettings& row, dataset::DataSource& source);
void setUp(MaskEdit& mask, const ControlSettings& row, dataset::DataSource& source);
void setUp(DBLookupCombo& combo, const ControlSettings& row, dataset::DataSource& source);
void setUp(DBCheckBox& box, const ControlSettings& row, dataset::DataSource& source);
void setUp(DBMemo& memo, const ControlSettings& row, dataset::DataSource& source);
void setUp(DBComboBox& combo, const ControlSettings& row, dataset::DataSource& source);
void setUp(DBRadioGroup& group, const ControlSettings& row, dataset::DataSource& source);
void setUp(QLineEdit& edit, const ControlSettings& row, dataset::DataSource& source);
void setUp(QCheckBox& box, const ControlSettings& row, dataset::DataSource& source);

// An Error naming the design row when `field` (empty: not bound) is not a field of the
// dataset on `source`.
void checkBinding(const char* row, const char* field, const dataset::DataSource& source);

template <class Form, auto Member>
QWidget* makeControl(Form& form, QWidget* parent, const ControlSettings& row,
                     dataset::DataSource& source) {
    auto* control = new ui::MemberWidget<Form, Member>(parent);
    form.*Member = control;
    setUp(*control, row, source);
    return control;
}

// The design of a window with data-aware controls: the rows of any window's design and those of
// its bound controls and buttons.
template <class Form>
struct Design : ui::Design<Form> {
    struct Control {
        QWidget* (*make)(Form&, QWidget* parent, const ControlSettings&, dataset::DataSource&);
        const char* name;
        const char* parent;
        QRect rect;
        ControlSettings settings;
        ui::TabPlace tab;
    };

    // The maker of a control row, its type chosen by the member the row names.
    template <auto Member>
    static constexpr auto control = &makeControl<Form, Member>;

    // A row bound to a field its source's dataset does not declare is refused before anything
    // is built, naming the row: the source holds its dataset, with its fields, by then.
    static void buildControls(Form& form, std::span<const Control> rows,
                              dataset::DataSource& source, ui::DesignBuilder& design) {
        for (const Control& row : rows) checkBinding(row.name, row.settings.field, source);
        for (const Control& row : rows)
            design.addControl(row.make(form, design.container(row.parent), row.settings, source),
                              row.name, row.parent, row.rect, row.tab);
    }

    // A lookup combo's list: the dataset it shows, in the columns a grid would show, the field
    // whose value a pick stores, and whether the dataset opens at a drop-down that finds it
    // closed (then staying as loaded) instead of only with the window.
    enum class ListOpening { WithTheWindow, AtDropDown };
    struct Lookup {
        DBLookupCombo* Form::*combo;
        dataset::ClientDataset Form::*list;
        const char* matchedField;
        ListOpening opening;
    };

    // Run once the combos are built.
    static void buildLookups(Form& form, std::span<const Lookup> rows) {
        for (const Lookup& row : rows) {
            DBLookupCombo* combo = form.*row.combo;
            dataset::ClientDataset& list = form.*row.list;
            combo->setLookup(&list, row.matchedField, listColumns(list));
            if (row.opening == ListOpening::AtDropDown)
                combo->setBeforeDropDown([&list] {
                    if (!list.active()) list.open();
                });
        }
    }

    // A data-aware toolbar button: what it does to the dataset after its handler, and when it
    // disables itself.
    struct DataButton {
        typename Design::template ButtonRow<DBSpeedButton> button;
        DataAction action;
        DisableReasons reasons;
    };

    // `source` may be null: the buttons are bound later.
    static void buildDataButtons(Form& form, std::span<const DataButton> rows,
                                 dataset::DataSource* source, ui::DesignBuilder& design) {
        for (const DataButton& row : rows) {
            DBSpeedButton* button = Design::buildButton(form, row.button, design);
            button->setDataAction(row.action);
            button->setDisableReasons(row.reasons);
            button->setDataSource(source);
        }
    }
};

}  // namespace kel::dbcontrols
