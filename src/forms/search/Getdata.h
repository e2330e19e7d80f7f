#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <string>

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/provider.h"
#include "platform/ui/message_boxes.h"
#include "platform/ui/module_context.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kel::sql {
class Connection;
}  // namespace kel::sql

namespace kel::ui {
class SpeedButton;
}  // namespace kel::ui

namespace kel::dbcontrols {
class DBGrid;
class DBSpeedButton;
}  // namespace kel::dbcontrols

namespace kel::forms {

// The search dialog "資料查詢擷取": the user browses a dataset the caller hands in, may narrow
// it by querying one table on one chosen column, and picks a row. It knows nothing of its
// callers' data and never writes to it. A caller:
//
//   TFrmgetdata* dialog = TFrmgetdata::CreateInstance(mainConnection, context);
//   dialog->SearchSource = &DS_Search;        // the grid and the navigation buttons follow it
//   dialog->SearchDataSet = &CDS_List;        // shown until a search finds rows
//   dialog->TableName = "LIST_TABLE";         // what a search queries
//   dialog->OrderClause = "ORDER BY LIST_ID"; // optional
//   if (dialog->Execute())
//       id = DS_Search.dataset()->fieldByName("LIST_ID").asString();  // read it at once
//
// The chosen row is the current record of the dataset behind SearchSource when Execute()
// returns: the caller's own dataset, or the dialog's result set CDS_Query after a search. The
// dialog and CDS_Query are released once control returns to the event loop (a SearchSource
// still on CDS_Query is then left without a dataset). The result set is read on demand, in a
// the read transaction of the caller's connection, as the grid scrolls.
//
// The last column, match mode and text are kept in the section "Frmgetdata" of "Search.ini"
// in the program folder: read at creation, written at close; the column is kept by position.
// A file that cannot be read is reported once and the dialog starts with the defaults; at close
// a regular file is then written afresh, and anything else in its place is left alone.
class TFrmgetdata : public QDialog, public ui::MessageBoxesOwner {
public:
    // A new dialog whose searches run on the calling window's main connection, with the calling
    // window's module context. Every use makes its own: Execute() releases it.
    static TFrmgetdata* CreateInstance(sql::Connection& connection,
                                       const ui::ModuleContext& context);

    // Set by the caller before Execute().
    dataset::DataSource* SearchSource = nullptr;      // the caller's data source
    dataset::ClientDataset* SearchDataSet = nullptr;  // the caller's dataset
    std::string TableName;                            // table a search queries
    std::string OrderClause;                          // appended to the search statement

    // Shows the dialog modally; true when the user confirmed a row (OK, or Enter in the grid).
    bool Execute();

    bool SearchConfirmed = false;  // a row was confirmed in this showing
    int SavedComboIndex = 0;       // column chooser index read from Search.ini

    // Components.
    QLabel* Label1;                          // caption of the column chooser
    QComboBox* ComboBox1;                    // column chooser: the fields' display labels
    QGroupBox* RadioGroup1;                  // match mode: exact, prefix, contains
    QButtonGroup* RadioGroup1Items;          // RadioGroup1's three choices, ids 0 to 2
    QLineEdit* Edit1;                        // search text
    dbcontrols::DBSpeedButton* dbSBtnFirst;  // first row of SearchSource
    dbcontrols::DBSpeedButton* dbSBtnPrior;  // previous row
    dbcontrols::DBSpeedButton* dbSBtnNext;   // next row
    dbcontrols::DBSpeedButton* dbSBtnLast;   // last row
    ui::SpeedButton* SpeedButton1;           // "開始尋找": runs the search
    ui::SpeedButton* SpeedButton2;           // "條件重設": resets the search
    dbcontrols::DBGrid* DBGrid1;             // the rows of SearchSource, read-only
    QComboBox* ComboBox2;                    // hidden: field names parallel to ComboBox1
    QPushButton* BTCMDOK;                    // "確定&Y": confirms the current row
    QPushButton* BDCMDNOT;                   // "取消&C": closes without confirming
    dataset::Provider DataSetProvider1;      // the search statement on the caller's connection
    dataset::ClientDataset CDS_Query{"CDS_Query"};  // the search result, read on demand

    // Handlers.
    void FormActivate();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void BTCMDOKClick();
    void BDCMDNOTClick();
    void FormClose();

    // The match mode's index (-1 when none is selected).
    int matchMode() const;

    // Every way of closing ends here: FormClose, then the modal run ends.
    void done(int result) override;

    ui::MessageBoxes& messageBoxes() const override { return context_.messageBoxes; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFrmgetdata(sql::Connection& connection, const ui::ModuleContext& context);
    std::filesystem::path settingsFile() const;
    void buildDesign();
    void readSettings();
    void fillColumnChooser();
    // The search statement of the result set, with its parameters and row filter: a LIKE on
    // the column's text, or, for a number, the column equal to it.
    void prepareTextSearch(const std::string& columnName, const std::string& text);
    void prepareNumberSearch(const std::string& columnName, double number);
    // A message box of the dialog; the dialog is activated again when it closes.
    void showMessage(const std::string& text);

    const ui::ModuleContext& context_;
    bool columnsFilled_ = false;  // in this showing
    // The search condition as the chooser, the match mode and the text show it.
    struct Condition {
        QString column;
        int mode = -1;
        QString text;
        bool operator==(const Condition&) const = default;
    };
    Condition condition() const;
    // The condition of the last search, or the one the dialog opened with: leaving the match
    // mode searches only for a condition that differs from it.
    Condition lastCondition_;
    // What creation found in place of Search.ini; closing writes only to a file.
    enum class SettingsFile { Read, Unreadable, NotAFile };
    SettingsFile settingsFound_ = SettingsFile::Read;
};

}  // namespace kel::forms
