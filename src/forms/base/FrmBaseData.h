#pragma once

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QKeyEvent;

namespace kel::dataset {
class Provider;
}  // namespace kel::dataset

namespace kel::sql {
class Block;
class Connection;
class LookupRow;
}  // namespace kel::sql

#include "data/declared_fields.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/dbcontrols/control_design.h"
#include "platform/dbcontrols/db_speed_button.h"
#include "platform/files/program_log.h"
#include "platform/ui/action.h"
#include "platform/ui/form.h"
#include "platform/ui/module_context.h"
#include "platform/ui/skin.h"
#include "platform/ui/window_timer.h"

namespace kel::forms {

// `records` reads and writes through `provider`, with the fields of the provider's table titled
// by the view's `labels`.
void setUpDataset(dataset::ClientDataset& records, dataset::Provider& provider,
                  std::span<const data::ColumnLabel> labels = {});

// The suite's base data-maintenance window: skinned frame, a toolbar of ten data-aware buttons
// acting on DataSource1's dataset and four plain buttons (search, print, approve, close),
// function-key shortcuts, a status line naming the dataset's state, and per-window user rights
// read from "Power.dat". A descendant puts its dataset on DataSource1 and its controls on the
// work area bsSkinPanel4.
//
// What every maintenance window needs besides comes with it: a post of DataSource1's dataset
// ends with the window's save (SaveRecord), a deletion is written by ApplyDeletion, both by
// default through the dataset's provider; Enter and Esc move through the work area's tab order;
// the work area goes before the descendant's members as the window is destroyed; failures are
// kept in the window's log and told to the clerk in one wording.
//
// Components and handlers carry the design's names; they are public as the design's published
// members are, so that descendants and tests reach them. Every handler is virtual: a
// descendant extending one runs the base handler first. What the window reaches outside
// itself (message boxes, program folder, ...) comes from the module context it is given.
class TFormBaseData : public ui::Form {
public:
    explicit TFormBaseData(const ui::ModuleContext& context, QWidget* parent = nullptr);
    ~TFormBaseData() override;

    ui::SkinPanel* bsSkinPanel1;
    ui::SkinPanel* bsSkinPanel5;
    ui::SkinPanel* bsSkinPanel2;
    ui::SkinPanel* bsSkinPanel3;
    ui::SkinPanel* bsSkinPanel4;
    ui::SkinStatusPanel* bsSkinStatusPanel1;

    dbcontrols::DBSpeedButton* dbSBtnNew1;
    dbcontrols::DBSpeedButton* dbSBtnDelete1;
    dbcontrols::DBSpeedButton* dbSBtnEdit;
    dbcontrols::DBSpeedButton* dbSBtnSave;
    dbcontrols::DBSpeedButton* dbSBtnCancel;
    dbcontrols::DBSpeedButton* dbSBtnRefresh;
    dbcontrols::DBSpeedButton* dbSBtnFirst;
    dbcontrols::DBSpeedButton* dbSBtnPrior;
    dbcontrols::DBSpeedButton* dbSBtnNext;
    dbcontrols::DBSpeedButton* dbSBtnLast;
    ui::SpeedButton* SpeedButton1;
    ui::SpeedButton* SpeedButton2;
    ui::SpeedButton* SpeedButtonA;
    ui::SpeedButton* SpeedButtonN;

    ui::Action* ActionNew;
    ui::Action* ActionDelete;
    ui::Action* ActionEdit;
    ui::Action* ActionPost;
    ui::Action* ActionCancel;
    ui::Action* ActionSearch;
    ui::Action* ActionPrint;

    ui::WindowTimer* Timer1;
    dataset::DataSource DataSource1;
    // The search dialog's view: the dataset a search or lookup hands it.
    dataset::DataSource DS_Search;
    dataset::ClientDataset CDS_Power{"CDS_Power"};

    // Handlers. A refused right ends a click with the silent abort, and a descendant's
    // extension of the handler with it.
    // Chains the work area's tab order; puts the save and the deletion on DataSource1's dataset.
    void Loaded() override;
    void FormCreate() override;
    // The browse right; the first tab stop of the work area takes the focus.
    void FormShow() override;
    // A record being edited or inserted is given up only when the clerk says so.
    bool FormCloseQuery() override;
    // The record display stops and the work area goes, before the descendant's members do.
    void FormDestroy() override;
    virtual void Timer1Timer();
    virtual void DataSource1StateChange();
    // DataSource1's data changed: the field after an assignment, nullptr after a change of
    // record. Nothing here; the descendant's record display.
    virtual void DataSource1DataChange(dataset::Field* field);
    // Enter (13) moves the focus to the next tab stop of the work area, Esc (27) to the previous
    // one, wrapping round; the key goes on to the control.
    virtual void FormKeyDown(int key);
    virtual void dbSBtnNew1Click();
    virtual void dbSBtnDelete1Click();
    virtual void dbSBtnEditClick();
    virtual void dbSBtnSaveClick();
    virtual void dbSBtnFirstClick();
    virtual void dbSBtnPriorClick();
    virtual void dbSBtnNextClick();
    virtual void dbSBtnLastClick();
    // F1: the search dialog over DataSource1's dataset (setSearch), and a move to the picked
    // record. Nothing beyond the right without a search declared.
    virtual void SpeedButton1Click();
    virtual void SpeedButton2Click();
    virtual void SpeedButtonAClick();
    virtual void SpeedButtonNClick();
    virtual void ActionNewExecute();
    virtual void ActionDeleteExecute();
    virtual void ActionEditExecute();
    virtual void ActionPostExecute();
    virtual void ActionCancelExecute();
    virtual void ActionSearchExecute();
    virtual void ActionPrintExecute();

    // The save a post of DataSource1's dataset ends with, the record still in edit: whether it
    // reached the database. False refuses the post (the save told the clerk why), and the record
    // stays as typed. By default the record's change goes through the dataset's provider in one
    // transaction; a dataset without a provider keeps its records in memory alone.
    virtual bool SaveRecord(dataset::ClientDataset& records);
    // Writes a deletion once the record has left DataSource1's dataset. By default the change
    // log goes through the provider; when that fails the record is shown again and the error
    // box gives the reason.
    virtual void ApplyDeletion(dataset::ClientDataset& records);

    // The rights check of a toolbar click: "權限不足...!" in the plain message box and the
    // silent abort unless the window's row grants the right with the value 1.
    void checkRight(const std::string& rightName);

    const ui::ModuleContext& context() const { return context_; }

    // What F1 searches: the table the dialog queries and its order clause ("" for none), and
    // the field by which the picked row is found again in DataSource1's dataset.
    struct Search {
        std::string table;
        std::string orderClause;
        std::string keyField;
    };
    void setSearch(Search search) { search_ = std::move(search); }
    // Runs the search dialog over `rows` (on their provider's connection) and reads the named
    // columns of the row the clerk confirmed; nothing when the dialog was closed without one.
    std::optional<std::vector<std::string>> pickRow(dataset::ClientDataset& rows,
                                                    const std::string& tableName,
                                                    const std::string& orderClause,
                                                    const std::vector<std::string>& columns);

    // The window's row in the suite's window register SYS_FORMDATA (its name, caption and
    // master table), written once per database: creation (FormCreate, after "Power.dat")
    // inserts it when the register lacks it, on `connection`. A window without it registers
    // nothing.
    void setRegistration(sql::Connection& connection, std::string masterTable);
    // The registration check carried by a descendant's own opening statement, so that creation
    // asks the server nothing unless the row is missing: added to `block`, and once the block
    // has run, the answer taken from its row (FORM_NAME).
    void addRegistrationCheck(sql::Block& block) const;
    void takeRegistrationCheck(const sql::LookupRow& row);

    // The rows of the work area's design, members of the descendant `Form`.
    template <class Form>
    struct WorkArea {
        using D = dbcontrols::Design<Form>;
        std::span<const typename D::Panel> panels = {};
        std::span<const typename D::Control> controls = {};
        std::span<const ui::LabelRow> labels = {};
        std::span<const typename D::Lookup> lookups = {};
    };
    // Builds the rows on bsSkinPanel4, the controls bound to DataSource1's dataset (on it by
    // then). Enter and Esc follow the rows' tab order, chained in Loaded, so that a descendant
    // may still add to its controls (a radio group's choices take the focus in its place).
    template <class Form>
    void buildWorkArea(Form& form, const WorkArea<Form>& rows) {
        using D = dbcontrols::Design<Form>;
        ui::DesignBuilder& design = workAreaDesign_.emplace("bsSkinPanel4", bsSkinPanel4);
        D::buildPanels(form, rows.panels, design);
        D::buildControls(form, rows.controls, DataSource1, design);
        ui::buildLabels(rows.labels, design);
        D::buildLookups(form, rows.lookups);
    }

    // The window's log beside the program, kept in the system log too: one line per save,
    // deletion or other change of a record, and per failure with the reason a clerk may be
    // shown followed by the error's own text. Named after the window: "FormChkPayBk" keeps
    // "ChkPayBk.log".
    std::string windowLogName() const;
    files::ProgramLog windowLog() const;
    // What the clerk's reasons call the window's records ("此支票正由其他使用者修改").
    void setRecordNoun(std::string noun) { recordNoun_ = std::move(noun); }
    // Who the log names as doing the work; none by default.
    virtual std::string logUser() const { return {}; }
    // Keeps in the log that `action` of `record` failed, with the reason the clerk is told
    // (`headline` when there is none in the clerk's words) and the failure's own text; whether
    // the log file kept it.
    bool logFailure(const char* action, const std::string& record, const std::string& headline,
                    const std::exception& failure) const;
    // The same, and returns what the clerk is told: `headline` and the reason beneath it.
    std::string reportFailure(const char* action, const std::string& record,
                              const std::string& headline, const std::exception& failure) const;
    // Keeps in the log that `action` of `record` succeeded, with `detail` after it.
    void logChange(const char* action, const std::string& record,
                   const std::string& detail = {}) const;

protected:
    // The window sees every key before its controls (key preview): Enter and Esc go to
    // FormKeyDown; while browsing, PgUp, PgDn, Ctrl+Home and Ctrl+End move through the records
    // as the navigation buttons do.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether `event` is a key typed in this window, at its first delivery: a key the focused
    // control leaves travels on to its parents through the filter again.
    bool isKeyTypedHere(QObject* watched, QEvent* event) const;

private:
    void registerWindow();
    // The value of a right in the first row of "Power.dat" whose Form_name is formName exactly;
    // 0 without such a row or for a null.
    int GetPower(const std::string& formName, const std::string& rightName);
    void buildDesign();
    // The navigation button a browsing key stands for; nullptr for any other key.
    dbcontrols::DBSpeedButton* navigationButtonFor(const QKeyEvent& key) const;

    const ui::ModuleContext& context_;
    dataset::Subscription statusSubscription_;
    dataset::Subscription dataSubscription_;
    std::optional<ui::DesignBuilder> workAreaDesign_;  // until Loaded chains its tab order
    std::vector<QWidget*> tabChain_;
    std::string recordNoun_ = "資料";
    sql::Connection* registrationConnection_ = nullptr;
    std::string masterTable_;
    std::optional<bool> registered_;  // none: not read yet
    std::optional<Search> search_;
};

}  // namespace kel::forms
