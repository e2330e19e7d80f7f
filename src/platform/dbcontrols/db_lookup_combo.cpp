/*
 * Shows the rows of a lookup dataset as a drop-down list with several columns and finds the value
 * behind a row. setLookup stores the dataset, the matched field and the columns and fills the
 * list; showPopup fills it again at each opening. The first item of a row carries the matched
 * field's value beside its shown text, and pickedValue reads it back from there. The list holds
 * text copied from the dataset, so later changes to the rows appear only after the next fill.
 */
#include "platform/dbcontrols/db_lookup_combo.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include "platform/dataset/client_dataset.h"
#include "platform/ui/dispatcher.h"

namespace kel::dbcontrols {

namespace {
// Kept apart from the display text, so the matched field need not be one of the shown columns.
constexpr int kMatchedValueRole = Qt::UserRole + 1;
}

std::vector<LookupColumn> listColumns(const dataset::ClientDataset& lookup) {
    std::vector<LookupColumn> columns;
    for (const auto& field : lookup.fields())
        if (field->visible())
            columns.push_back({field->name(), field->displayWidth(),
                               QString::fromStdString(field->displayLabel())});
    return columns;
}

DBLookupCombo::DBLookupCombo(QWidget* parent)
    : DBComboBox(parent), model_(new QStandardItemModel(this)), view_(new QTreeView(this)) {
    view_->setRootIsDecorated(false);
    view_->setAllColumnsShowFocus(true);
    view_->setUniformRowHeights(true);
    view_->setItemsExpandable(false);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A stretched last column would override the width that fillList gives it.
    view_->header()->setStretchLastSection(false);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setModel(model_);
    setView(view_);
    view_->setHeaderHidden(false);
}

void DBLookupCombo::setLookup(dataset::ClientDataset* lookup, std::string matchedField,
                              std::vector<LookupColumn> columns) {
    lookup_ = lookup;
    matchedField_ = std::move(matchedField);
    columns_ = std::move(columns);
    fillList();
}

void DBLookupCombo::fillList() {
    // Clearing and refilling the model disturbs the current row and the edit, so the text is saved
    // first and put back last. The blocker keeps the combo's own signals from reporting this as a
    // change.
    const QString shown = currentText();
    const QSignalBlocker blocker(this);
    model_->clear();
    // Clearing also drops the columns, and a header title is accepted only for a column that
    // exists.
    model_->setColumnCount(static_cast<int>(columns_.size()));
    for (size_t c = 0; c < columns_.size(); ++c)
        model_->setHeaderData(static_cast<int>(c), Qt::Horizontal, columns_[c].title);
    if (lookup_ && lookup_->active()) {
        // The fields are looked up once and read again on each record. A column whose field is not
        // found stays in its place with blank cells.
        std::vector<const dataset::Field*> fields;
        for (const LookupColumn& column : columns_)
            fields.push_back(lookup_->findField(column.field));
        const dataset::Field* matched = lookup_->findField(matchedField_);
        // The walk moves the dataset's own cursor, which stands at the end afterwards.
        for (lookup_->first(); !lookup_->eof(); lookup_->next()) {
            QList<QStandardItem*> row;
            for (const dataset::Field* field : fields)
                row << new QStandardItem(field ? QString::fromStdString(field->asString())
                                               : QString());
            if (!row.isEmpty() && matched)
                row[0]->setData(QString::fromStdString(matched->asString()), kMatchedValueRole);
            model_->appendRow(row);
        }
    }
    // At 7 pixels a character, columns of 10 and 20 characters get 78 and 148 pixels; the list is
    // then at least 226 wide plus scroll bar and margin, and never narrower than the combo.
    const int charWidth = view_->fontMetrics().averageCharWidth();
    int total = 0;
    for (size_t c = 0; c < columns_.size(); ++c) {
        const int width = columns_[c].widthChars * charWidth + 8;
        view_->setColumnWidth(static_cast<int>(c), width);
        total += width;
    }
    view_->setMinimumWidth(
        std::max(width(), total + view_->verticalScrollBar()->sizeHint().width() + 4));
    setCurrentIndex(-1);
    setEditText(shown);
}

// An index without a row, such as -1, gives an empty string.
QString DBLookupCombo::pickedValue(int index) const {
    return model_->item(index, 0) ? model_->item(index, 0)->data(kMatchedValueRole).toString()
                                  : QString();
}

// The callback runs before the fill, so that a dataset it opens is already listed. If the dispatch
// returns false, the list stays closed.
void DBLookupCombo::showPopup() {
    if (beforeDropDown_ && !ui::dispatch(this, beforeDropDown_)) return;
    fillList();
    // The list opens on the row of the record's value, so that Down goes to the next row. The
    // popup selects the combo's current row: setting it picks nothing (only an activation
    // stores) and the edit keeps the record's text.
    const QString value = currentText();
    for (int row = 0; row < model_->rowCount(); ++row) {
        // When several rows hold the same value, the first one is taken.
        if (pickedValue(row) == value) {
            setCurrentIndex(row);
            // Setting the index writes the row's first column into the edit, so the value has to
            // be put back after it.
            setEditText(value);
            break;
        }
    }
    QComboBox::showPopup();
}

}  // namespace kel::dbcontrols
