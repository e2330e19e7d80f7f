#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dbcontrols/db_combo_box.h"

class QStandardItemModel;
class QTreeView;

namespace kel::dbcontrols {

// One column of a lookup combo's drop-down list: a field of the lookup dataset, its width in
// characters and its title.
struct LookupColumn {
    std::string field;
    int widthChars = 10;
    QString title;
};

// A list of the dataset's rows in the columns a grid would show: its visible fields, each as
// wide and titled as in a grid.
std::vector<LookupColumn> listColumns(const dataset::ClientDataset& lookup);

// A data-aware lookup combo: the edit shows the record's field; the drop-down lists the rows
// of a lookup dataset in several titled columns, and picking a row stores the row's matched
// column into the record's field (which runs the field's validation). A before-drop-down
// callback runs first (it opens the lookup dataset when closed). The list does not drop down
// on typing; a read-only combo drops down but picking changes nothing.
class DBLookupCombo : public DBComboBox {
    Q_OBJECT
public:
    explicit DBLookupCombo(QWidget* parent = nullptr);

    void setLookup(dataset::ClientDataset* lookup, std::string matchedField,
                   std::vector<LookupColumn> columns);
    dataset::ClientDataset* lookupDataset() const { return lookup_; }
    const std::string& matchedField() const { return matchedField_; }
    const std::vector<LookupColumn>& listColumns() const { return columns_; }
    void setBeforeDropDown(std::function<void()> handler) { beforeDropDown_ = std::move(handler); }

    QTreeView* listView() const { return view_; }
    // Refills the list from the lookup dataset's rows (done at each drop-down).
    void fillList();

    void showPopup() override;

protected:
    QString pickedValue(int index) const override;

private:
    dataset::ClientDataset* lookup_ = nullptr;
    std::string matchedField_;
    std::vector<LookupColumn> columns_;
    std::function<void()> beforeDropDown_;
    QStandardItemModel* model_;
    QTreeView* view_;
};

}  // namespace kel::dbcontrols
