#pragma once

#include <QAbstractButton>
#include <QRect>
#include <map>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ui/action.h"
#include "platform/ui/align_layout.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/pictures.h"
#include "platform/ui/skin.h"
#include "platform/ui/speed_button.h"

// A window is built from its design: typed rows of panels, widgets, buttons, actions and labels
// (dbcontrols::Design adds bound controls and data buttons). Each row names the window member
// that holds its component, and the member's type chooses what is made:
//
//   using D = ui::Design<MyForm>;
//   constexpr D::Panel kPanels[] = {
//       {D::panel<&MyForm::topBand>, "topBand", "workArea", ui::Align::Top, {0, 0, 0, 90},
//        ui::SkinPanel::Border::Raised},
//   };
//   constexpr D::Widget kWidgets[] = {
//       {D::widget<&MyForm::OkButton>, "OkButton", "topBand", {8, 8, 80, 24}, "確定", {0},
//        ui::Align::None, &MyForm::OkButtonClick},
//   };
//   ui::DesignBuilder design("workArea", workArea);
//   D::buildPanels(*this, kPanels, design);
//   D::buildWidgets(*this, kWidgets, design);
//   design.chainTabOrder();

namespace kel::ui {

// The widget type of a window member that holds a pointer to it.
template <class Form, auto Member>
using MemberWidget =
    std::remove_pointer_t<std::remove_reference_t<decltype(std::declval<Form&>().*Member)>>;

// Where a component sits in its parent's tab order; a component without a stop is skipped by
// Tab, Enter and Esc.
struct TabPlace {
    int position = 0;
    bool stop = true;
};

// Places the components of a design: containers are found by name, docked panels fill their
// container, and the tab order follows the rows' positions, entering panels in place.
class DesignBuilder {
public:
    // `root` is the container rows name as `rootName`. A root that has an AlignLayout docks into
    // it; any other container docks inside its 1-pixel frame.
    DesignBuilder(std::string rootName, QWidget* root);

    QWidget* container(const std::string& name) const { return containers_.at(name); }
    // The widget docked panels of the container are made in.
    QWidget* dockArea(const std::string& name);
    // Where a component aligned so is made: the dock area of `parent` or `parent` itself.
    QWidget* parentFor(const std::string& parent, Align align);
    // Docks a made panel along `align` (its rectangle's height or width is its extent) or, for
    // Align::None, places it at its rectangle; it becomes a container of its own.
    void addPanel(QWidget* panel, const std::string& name, const std::string& parent, Align align,
                  const QRect& rect, TabPlace tab);
    // Places a control like a panel, but it holds no components.
    void addControl(QWidget* control, const std::string& name, const std::string& parent,
                    const QRect& rect, TabPlace tab, Align align = Align::None);
    // Names a widget and places it at its rectangle, outside the tab order: a toolbar button
    // keeps its own focus policy, so a click leaves the focus where it was.
    void place(QWidget* widget, const std::string& name, const QRect& rect);
    // The controls of the root in tab order, chained so for Qt's focus too.
    std::vector<QWidget*> chainTabOrder() const;

private:
    AlignLayout* dockOf(QWidget* container);
    void placeIn(QWidget* widget, const std::string& parent, Align align, const QRect& rect);

    std::string rootName_;
    std::map<std::string, QWidget*> containers_;
    std::map<QWidget*, AlignLayout*> docks_;
    struct TabEntry {
        QWidget* parent;
        int position;
        QWidget* widget;
    };
    std::vector<TabEntry> tabs_;
};

template <class Form, auto Member>
QWidget* makePanel(Form& form, QWidget* parent, SkinPanel::Border border) {
    using Panel = MemberWidget<Form, Member>;
    Panel* panel;
    if constexpr (std::is_same_v<Panel, SkinPanel>)
        panel = new SkinPanel(parent, border);
    else
        panel = new Panel(parent);
    form.*Member = panel;
    return panel;
}

// A component of a member's type with its caption, and a button's click handler, run through
// the dispatcher.
template <class Form, auto Member>
QWidget* makeWidget(Form& form, QWidget* parent, const char* text, void (Form::*onClick)()) {
    using Widget = MemberWidget<Form, Member>;
    auto* widget = new Widget(parent);
    if constexpr (requires { widget->setText(QString()); })
        if (*text) widget->setText(QString::fromUtf8(text));
    if constexpr (std::is_base_of_v<QAbstractButton, Widget>)
        if (onClick)
            QObject::connect(widget, &QAbstractButton::clicked, widget, [&form, onClick] {
                dispatch(&form, [&form, onClick] { (form.*onClick)(); });
            });
    form.*Member = widget;
    return widget;
}

// What a toolbar button shows.
struct ButtonFace {
    const char* caption;
    ToolbarPicture picture;
    const char* hint = "";
};

// The panels, widgets, buttons and actions of a window's design.
template <class Form>
struct Design {
    // A panel: docked (Align other than None) or placed at its rectangle.
    struct Panel {
        QWidget* (*make)(Form&, QWidget* parent, SkinPanel::Border border);
        const char* name;
        const char* parent;
        Align align;
        QRect rect;
        SkinPanel::Border border;  // for skinned panels
        int tab = 0;
    };

    // The maker of a panel row, its type chosen by the member the row names.
    template <auto Member>
    static constexpr auto panel = &makePanel<Form, Member>;

    // The maker of a plain panel that no code reaches: it only holds its components.
    static QWidget* band(Form&, QWidget* parent, SkinPanel::Border) { return new QWidget(parent); }

    static void buildPanels(Form& form, std::span<const Panel> rows, DesignBuilder& design) {
        for (const Panel& row : rows)
            design.addPanel(row.make(form, design.parentFor(row.parent, row.align), row.border),
                            row.name, row.parent, row.align, row.rect, {row.tab});
    }

    // A plain component bound to nothing (a label, an edit, a list, a grid, a push button),
    // docked or placed as a panel is. A button's click runs its handler through the dispatcher.
    struct Widget {
        QWidget* (*make)(Form&, QWidget* parent, const char* text, void (Form::*onClick)());
        const char* name;
        const char* parent;
        QRect rect;
        const char* text;
        TabPlace tab;
        Align align = Align::None;
        void (Form::*onClick)() = nullptr;
    };

    // The maker of a widget row, its type chosen by the member the row names.
    template <auto Member>
    static constexpr auto widget = &makeWidget<Form, Member>;

    static void buildWidgets(Form& form, std::span<const Widget> rows, DesignBuilder& design) {
        for (const Widget& row : rows) {
            QWidget* widget =
                row.make(form, design.parentFor(row.parent, row.align), row.text, row.onClick);
            design.addControl(widget, row.name, row.parent, row.rect, row.tab, row.align);
        }
    }

    // A toolbar button of type B (a speed button or one derived from it) and its click handler
    // (nullptr: none).
    template <class B>
    struct ButtonRow {
        B* Form::*field;
        const char* name;
        const char* parent;
        QRect rect;
        ButtonFace face;
        void (Form::*onClick)();
    };
    using Button = ButtonRow<SpeedButton>;

    template <class B>
    static B* buildButton(Form& form, const ButtonRow<B>& row, DesignBuilder& design) {
        auto* button = new B(design.container(row.parent));
        // The window's font, whatever its panel's.
        button->setFont(form.font());
        button->setText(QString::fromUtf8(row.face.caption));
        button->setToolTip(QString::fromUtf8(row.face.hint));
        button->setIcon(toolbarPicture(row.face.picture));
        if (row.onClick) button->setOnClick([&form, handler = row.onClick] { (form.*handler)(); });
        form.*row.field = button;
        design.place(button, row.name, row.rect);
        return button;
    }

    static void buildButtons(Form& form, std::span<const Button> rows, DesignBuilder& design) {
        for (const Button& row : rows) buildButton(form, row, design);
    }

    // A window action: its caption, its key's virtual-key code (no modifier bits) and its handler.
    struct WindowAction {
        Action* Form::*field;
        const char* name;
        const char* caption;
        int shortcutValue;
        void (Form::*onExecute)();
    };

    static void buildActions(Form& form, std::span<const WindowAction> rows) {
        for (const WindowAction& row : rows)
            form.*row.field = new Action(&form, row.name, row.caption, row.shortcutValue,
                                         [&form, handler = row.onExecute] { (form.*handler)(); });
    }
};

// A label: a caption in a font; a width of 0 sizes the label to its caption.
struct LabelRow {
    const char* parent;
    const char* caption;
    QRect rect;
    const char* fontFamily;
    int fontPixels;
};

void buildLabels(std::span<const LabelRow> rows, const DesignBuilder& design);

}  // namespace kel::ui
