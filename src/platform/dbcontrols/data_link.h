#pragma once

#include <QString>
#include <functional>
#include <string>

#include "platform/dataset/data_source.h"

class QObject;

class QKeyEvent;
class QLineEdit;

namespace kel::dbcontrols {

// Whether a key changes the text of an edit (typing, deleting, pasting, cutting).
bool isEditingKey(const QKeyEvent* event);

// Holds what the user types or pastes into a plain one-line edit to text CP950 can hold, as the
// data-aware text controls are held: other characters are left out with a message.
void keepToCp950(QLineEdit* edit);

// The binding every data-aware control holds: a data source and a field name. It follows the
// data source's notifications, loads the field into the control under a guard (so that a
// programmatic load never counts as a user edit), starts an edit through the data source when
// the user begins typing, and assigns the user's value to the field, showing the field's value
// again when the field refuses it.
// The link ends its subscription as it goes; a data source destroyed first leaves it unbound.
class DataLink {
public:
    struct Callbacks {
        std::function<void()> load;          // show the field's value (or nothing)
        std::function<void()> updateRecord;  // write pending user text before a post
    };
    // `control` is the control the link serves: its window shows the link's messages.
    DataLink(const QObject* control, Callbacks callbacks);
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    void bind(dataset::DataSource* source, std::string fieldName);
    void unbind();
    dataset::DataSource* source() const { return subscription_.source(); }
    const std::string& fieldName() const { return fieldName_; }

    // The bound field of an open dataset, or nullptr.
    dataset::Field* field() const;
    bool datasetEditing() const;
    bool loading() const { return loading_; }

    // Shows the field's value in the control with the guard on.
    void reload();

    // The user starts changing the value: starts the edit through the data source (its guard
    // may refuse with the silent abort). Returns whether the dataset is now editing; errors are
    // reported through the dispatcher.
    bool beginEdit();

    // Assigns the user's value. A refusal (silent abort or error) is reported through the
    // dispatcher, the control shows the field's value again and false is returned.
    bool assign(const std::function<void(dataset::Field&)>& set);
    // The same inside a post: the refusal propagates so that the post stops.
    void assignOrThrow(const std::function<void(dataset::Field&)>& set);

protected:
    const QObject* control() const { return control_; }

private:
    const QObject* control_;
    Callbacks callbacks_;
    dataset::Subscription subscription_;
    std::string fieldName_;
    bool loading_ = false;
};

// The link of a control that edits the field as text (edit, memo, combo box). It holds the
// typing not yet written to the field and the rules every such control follows: typing into a
// browsed record starts the edit (a refused start drops the typing), the typing is written on
// commit and before a post, and showing the field's value drops it. Text the user types or
// pastes is held to what the column can store: characters CP950 has no code for are refused
// with a message, and text stops at the column's size in CP950 bytes. The control supplies
// only how to read and show its text and where to put the cursor.
class TextLink : public DataLink {
public:
    struct Text {
        std::function<QString()> read;
        std::function<void(const QString&)> show;  // called only when the text differs
        std::function<void(int)> moveCursor;       // to a position in the text
    };
    TextLink(const QObject* control, Text text);

    // True while the text holds typing not yet written to the field.
    bool modified() const { return modified_; }
    // The user changed the text: starts the edit, or shows the field again when it is refused.
    void typed();
    // Writes pending typing to the field; false when the field refused it.
    bool commit();
    // The keys of a one-line text: Enter commits, Esc drops pending typing, and a key that
    // changes the text starts the edit first. True when the key is dealt with here.
    bool handleKey(QKeyEvent* event, bool readOnly);

private:
    void load();
    // Drops from what the user just put into the text the characters the column cannot store.
    void keepStorable();

    Text text_;
    QString lastText_;  // the text before the user's latest change
    bool modified_ = false;
    bool adjusting_ = false;
};

}  // namespace kel::dbcontrols
