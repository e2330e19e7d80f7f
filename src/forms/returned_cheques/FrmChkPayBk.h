#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/columns.h"
#include "forms/base/FrmBaseData.h"
#include "forms/returned_cheques/record_display.h"
#include "platform/core/process_start.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/provider.h"
#include "platform/dbcontrols/db_check_box.h"
#include "platform/dbcontrols/db_combo_box.h"
#include "platform/dbcontrols/db_edit.h"
#include "platform/dbcontrols/db_lookup_combo.h"
#include "platform/dbcontrols/db_memo.h"
#include "platform/dbcontrols/db_radio_group.h"
#include "platform/dbcontrols/mask_edit.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"
#include "platform/ui/message_boxes.h"

namespace kel::forms {

// Who is working and what the accounting settings allow, read when the window is created and
// kept for the window's life: each window has its own.
struct TUserContext {
    std::string UserID;
    std::string DepNo;
    std::string AccLink;
    std::string AccID1;
};

// The returned-cheque maintenance window: the base maintenance window over the register of
// returned payable cheques (table CHKPAYBK, kept in CDS_ChkPay on DataSource1). Its work area
// shows one record with its cheque, face data, accounting and status panels; a new record is
// made from an issued cheque (table CHKPAY) whose number the user enters.
//
// Once built, Loaded connects SQLConnection1 through the named connection "Tavrel" and opens
// the register and the lists that are open from the start; SQLConnection2 attaches in the
// background once the creation handler is done, ready for the first save.
// Components and handlers carry the design's names. The connections, the datasets, the
// controls and the handlers are public, as published members are; the providers, the query
// objects and the message box serve the window's own handlers alone.
//
// The window's code is split by concern: FrmChkPayBkDesign.cpp holds the design of the work
// area, FrmChkPayBk.cpp creation, keys, the record display and record entry. Each concern's
// handlers are declared together below.
class TFormChkPayBk : public TFormBaseData {
public:
    explicit TFormChkPayBk(const ui::ModuleContext& context, QWidget* parent = nullptr);

    TUserContext UserContext;

    // Both connections take their settings from the named connection "Tavrel".
    // Provider chains, look-ups, registration and deletions; connected while building.
    sql::Connection SQLConnection1{"Tavrel", context().programFolder};
    // The save transaction, in a server session of its own. It attaches in the background at
    // opening and prepares the save's statement there, off the clerk's path: the first save then
    // costs one round trip too, and the opening no prepare (on SQLConnection1 the prepare would
    // travel with the opening or the first save).
    sql::Connection SQLConnection2{"Tavrel", context().programFolder};

    // Client datasets, each loaded through its provider below.
    dataset::ClientDataset CDS_ChkPay{"CDS_ChkPay"};              // CHKPAYBK: the register shown
    dataset::ClientDataset CDS_ChkPaySearch{"CDS_ChkPaySearch"};  // CHKPAY: the issued cheques
    dataset::ClientDataset CDS_BankAccount{"CDS_BankAccount"};    // BANK_ACCOUNT: wwDBLookupCombo1
    dataset::ClientDataset CDS_Fac{"CDS_Fac"};                    // PROVIDER: the suppliers
    dataset::ClientDataset CDS_AccDep{"CDS_AccDep"};              // ACC_DEPART: wwDBLookupCombo2
    dataset::ClientDataset CDS_AccKind{"CDS_AccKind"};            // ACC_KIND: wwDBLookupCombo4

    // Work area: the upper band holds the two entry panels and the payee title, the lower band
    // the accounting and status panels.
    ui::SkinPanel* bsSkinPanel6;   // upper band
    ui::SkinPanel* bsSkinPanel7;   // lower band
    ui::SkinPanel* bsSkinPanel8;   // cheque panel (entry panel, locked for other documents)
    ui::SkinPanel* bsSkinPanel9;   // face-data panel (entry panel, locked likewise)
    ui::SkinPanel* bsSkinPanel10;  // accounting panel
    ui::SkinPanel* bsSkinPanel11;  // status panel
    QGroupBox* bsSkinGroupBox1;    // "票面資料": the three flag check boxes

    // Cheque panel.
    dbcontrols::DBButtonEdit* bsSkinDBEdit4;      // ID: the cheque number, with its lookup button
    dbcontrols::MaskEdit* MaskRCVDATE;            // RCVDATE text, not bound: copied at post
    dbcontrols::MaskEdit* MaskEXPDATE;            // EXPDATE text, not bound: copied at post
    dbcontrols::MaskEdit* MaskADVDATE;            // ADVDATE text, not bound: copied at post
    dbcontrols::DBLookupCombo* wwDBLookupCombo1;  // ACNT_ID: issuing bank account (read-only)
    dbcontrols::DBEdit* bsSkinDBEdit2;            // ACNT_NO
    dbcontrols::DBEdit* bsSkinDBEdit3;            // BANK_NAME
    dbcontrols::DBEdit* DBEdit1;                  // MONEY_ID
    dbcontrols::DBEdit* DBEdit2;                  // RATE
    dbcontrols::DBEdit* DBEdit3;                  // AMOUNT
    dbcontrols::DBEdit* DBEdit4;                  // CURRAMT: AMOUNT × RATE
    dbcontrols::DBButtonEdit* bsSkinDBEdit5;      // PROVIDER_ID, with the supplier lookup button
    dbcontrols::DBEdit* bsSkinDBEdit6;            // EMPLOYEE_ID: who made the record
    dbcontrols::DBEdit* bsSkinDBEdit7;            // PROVIDER_NAME
    dbcontrols::DBEdit* bsSkinDBEdit8;            // AGREE: who approved it
    // Face-data panel and the payee title below the cheque panel.
    dbcontrols::DBCheckBox* DBCheckBox1;  // DRAW
    dbcontrols::DBCheckBox* DBCheckBox2;  // TITLE
    dbcontrols::DBCheckBox* DBCheckBox3;  // BACK
    dbcontrols::DBMemo* DBMemo1;          // MEMO
    dbcontrols::DBComboBox* DBComboBox1;  // CHKTITLE, listing the supplier's two titles
    // Accounting panel.
    dbcontrols::DBLookupCombo* wwDBLookupCombo2;  // DEP_NO: department
    QLineEdit* Edit1;                             // the department's name, not stored
    dbcontrols::DBLookupCombo* wwDBLookupCombo4;  // TAR_ACCNO: contra account
    QLineEdit* Edit2;                             // the contra account's name, not stored
    QLineEdit* ED_SourceID;                       // the voucher's number (MASTERBILLID), not stored
    QLineEdit* ED_SourceMark;                     // the voucher's summary (REMARK), not stored
    QCheckBox* CheckBox1;                         // the accounting-link switch, kept in Bill.ini
    // Status panel.
    dbcontrols::DBRadioGroup* DBRadioGroup1;  // CHK_TYPE: not cashed, cashed, returned
    dbcontrols::DBEdit* bsSkinDBEdit10;       // CHG_DATE: date of the last change

    // Opening, creation and closing (FrmChkPayBk.cpp).
    // Connects SQLConnection1 and opens the register and the lists open from the start.
    void Loaded() override;
    void FormCreate() override;
    void FormClose() override;

    // Record display (FrmChkPayBk.cpp).
    void DataSource1DataChange(dataset::Field* field) override;
    void LockEntryPanels();
    void UnlockEntryPanels();
    void MaskRCVDATEExit();
    void MaskEXPDATEExit();

    // Record entry and validation (FrmChkPayBk.cpp).
    void CDS_ChkPayNewRecord();
    void CDS_ChkPayIDValidate();
    void CDS_ChkPayACNT_IDValidate();
    void CDS_ChkPayPROVIDER_IDValidate();
    void CDS_ChkPayAMOUNTValidate();
    void CDS_ChkPayTAR_ACCNOValidate();
    void CDS_ChkPayDEP_NOValidate();
    void CDS_ChkPayAfterEdit();
    void CDS_ChkPayBeforePost();

    // Saving, the accounting link and deleting. The save runs as the post's last step: it
    // returns whether the record reached the database, and a post whose save failed is refused,
    // so the record stays in its editing state as typed.
    bool SaveBounceRecord();
    bool SaveRecord(dataset::ClientDataset&) override { return SaveBounceRecord(); }
    void CDS_ChkPayAfterPost();
    void CDS_ChkPayBeforeDelete();
    void CDS_ChkPayAfterDelete();
    void ApplyDeletion(dataset::ClientDataset&) override { CDS_ChkPayAfterDelete(); }
    // The save's one statement: the record in place of the row it was read with, returned as
    // stored, and its issued cheque marked returned.
    std::string saveStatement() const;
    // The number the record being edited was read with; none for a new record.
    std::optional<std::string> loadedId() const;
    // The current record's row as the window read it (see RowAsRead), for an edited record or
    // one in the list, text as its stored bytes; nulls for a new record.
    std::vector<std::pair<std::string, Value>> rowAsRead() const;

    // Search, lookups and printing (FrmChkPayBkLookups.cpp). F1 finds a returned cheque of the
    // register (the base window's search, declared at construction); F2 starts the report program
    // on the current one; the buttons of the cheque-number and supplier boxes pick an issued cheque
    // or a supplier through the search dialog. The lists of the three lookup combos open at their
    // first drop-down, as their design rows say (FrmChkPayBkDesign.cpp).
    void SpeedButton2Click() override;
    void bsSkinDBEdit4ButtonClick();
    void bsSkinDBEdit5ButtonClick();

    // Server queries the record display has run since the window was built.
    int displayQueryCount() const { return displayQueries_; }

    std::string logUser() const override { return UserContext.UserID; }

private:
    // Providers, reading their tables on SQLConnection1 (statements in the constructor).
    dataset::Provider DSP_ChkPay;         // CHKPAYBK by KEYINTIME; resolves the register's changes
    dataset::Provider DSP_ChkPaySearch;   // CHKPAY by KEYINTIME
    dataset::Provider DSP_BankAccount;    // BANK_ACCOUNT
    dataset::Provider DSP_Fac;            // PROVIDER by PROVIDER_ID
    dataset::Provider DSP_AccDep;         // ACC_DEPART
    dataset::Provider DSP_AccKind;        // ACC_KIND
    dataset::ClientDataset aCDS{"aCDS"};  // Kelmora.dat: the user's department, link, account

    // The save's query object on the second connection. Every single-row look-up and every
    // other statement runs through sql::lookupFirst / sql::execute instead, so that no two
    // handlers share a statement.
    sql::Query SQL_Master{SQLConnection2};  // the save's statement

    ui::SkinMessage bsSkinMessage1{
        messageBoxes()};  // the skinned box of the window's warnings and questions

    // What the window's log keeps with a cheque's change: its voucher number (empty: none).
    static std::string voucherNote(const std::string& voucher) {
        return "voucher " + (voucher.empty() ? std::string("-") : voucher);
    }

    // Builds the work area from the design tables (FrmChkPayBkDesign.cpp).
    void buildChequeWorkArea();
    // The design's titles of the columns of the window's dataset on `table`.
    static std::span<const data::ColumnLabel> columnLabels(std::string_view table);
    void bindHandlers();
    // The displays of the record's keys (RecordDisplay::kDepartment, ...): showDisplays looks up
    // those it is given, unless `readAlready` holds their names (after `prefix`) as the
    // key-names lookup would give them now, or the cheque being accepted does.
    RecordDisplay display_;
    void showDisplays(int displays, const sql::LookupRow* readAlready = nullptr,
                      std::string_view prefix = {});
    // The keys the displays of the record look up: a display not asked for, or whose key holds
    // undecodable text (which equals no stored key), has none. `lookedUp` gets those that have.
    struct DisplayKeys {
        Value depNo, sourceId, accNo;
    };
    DisplayKeys displayKeys(int displays, int& lookedUp) const;
    // Whether the record came from another document (SOURCEID), which keeps its entry panels
    // locked and runs no accounting link.
    bool fromOtherDocument() const;
    void showVoucher();
    void fillPayeeTitles();
    // Copies the issued cheque's columns into the record; a refused column puts every one back.
    void copyCheque(const sql::LookupRow& cheque);
    // The displays the record change left with their former keys, from the names read already
    // for the record now current, if any.
    void showMovedRecord();
    int displayQueries_ = 0;
    void startVoucherTransfer(const std::string& id);
    void watchTransfers();
    // Voucher transfers still running; the voucher display is refreshed as each one ends.
    std::vector<std::unique_ptr<StartedProgram>> transfers_;
    QTimer transferWatch_;
    // What the before-delete answers decided, carried out with the deletion itself.
    struct PendingDeletion {
        std::string id;
        std::string voucher;  // the voucher number removed with the record; empty: none
        bool issuedCheque = false;
    };
    PendingDeletion pendingDeletion_;
    // Whether the record's column still holds the key the cheque being accepted was read with.
    bool acceptedChequeHolds(const char* column) const;
    // Set while a refused cheque copy puts the record back: the column checks stay quiet.
    bool restoringCopy_ = false;
    // Set once creation has set up the accounting-link switch from the user's settings.
    bool switchFromSettings_ = false;
};

}  // namespace kel::forms
