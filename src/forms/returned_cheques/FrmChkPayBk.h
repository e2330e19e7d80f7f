#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <optional>
#include <string>
#include <vector>

#include "forms/base/FrmBaseData.h"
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
#include "platform/sql/query.h"
#include "platform/ui/message_boxes.h"

namespace kel::forms {

// Who is working and what the accounting settings allow, read when the window is created and
// kept for the life of the module (the next window overwrites it).
struct TUserContext {
    std::string UserID;
    std::string DepNo;
    std::string AccLink;
    std::string AccID1;
};
extern TUserContext UserContext;

// The returned-cheque maintenance window: the base maintenance window over the register of
// returned payable cheques (table CHKPAYBK, kept in CDS_ChkPay on DataSource1). Its work area
// shows one record with its cheque, face data, accounting and status panels; a new record is
// made from an issued cheque (table CHKPAY) whose number the user enters.
//
// Building it connects SQLConnection1 through the named connection "Tavrel" and opens the
// register and the lists that are open from the start; SQLConnection2 connects on first use.
// Components and handlers carry the design's names and are public, as published members are.
class TFormChkPayBk : public TFormBaseData {
public:
    explicit TFormChkPayBk(QWidget* parent = nullptr);
    ~TFormChkPayBk() override;

    // Connections, provider chains and query objects; declared in the order they are built.
    sql::Connection SQLConnection1{"Tavrel"};
    sql::Connection SQLConnection2{"Tavrel"};

    dataset::Provider DSP_ChkPay;
    dataset::ClientDataset CDS_ChkPay{"CDS_ChkPay"};
    dataset::Provider DSP_ChkPaySearch;
    dataset::ClientDataset CDS_ChkPaySearch{"CDS_ChkPaySearch"};
    dataset::Provider DSP_BankAccount;
    dataset::ClientDataset CDS_BankAccount{"CDS_BankAccount"};
    dataset::Provider DSP_Fac;
    dataset::ClientDataset CDS_Fac{"CDS_Fac"};
    dataset::Provider DSP_AccDep;
    dataset::ClientDataset CDS_AccDep{"CDS_AccDep"};
    dataset::Provider DSP_AccKind;
    dataset::ClientDataset CDS_AccKind{"CDS_AccKind"};
    dataset::ClientDataset aCDS{"aCDS"};

    sql::Query SQLQuery1{SQLConnection1};
    sql::Query SQLQuery3{SQLConnection1};
    sql::Query SQLQuery4{SQLConnection1};
    sql::Query SQLQuery9{SQLConnection1};
    sql::Query SQL_Acc{SQLConnection1};
    sql::Query SQL_DepName{SQLConnection1};
    sql::Query SQLQuery2{SQLConnection2};
    sql::Query SQL_Master{SQLConnection2};
    sql::Query SQL_Sub{SQLConnection2};

    ui::SkinMessage bsSkinMessage1;
    // The dataset the search dialog shows: the register, the issued cheques or the suppliers.
    dataset::DataSource DS_Search;

    // Work area.
    ui::SkinPanel* bsSkinPanel6;
    ui::SkinPanel* bsSkinPanel7;
    ui::SkinPanel* bsSkinPanel8;
    ui::SkinPanel* bsSkinPanel9;
    ui::SkinPanel* bsSkinPanel10;
    ui::SkinPanel* bsSkinPanel11;
    QGroupBox* bsSkinGroupBox1;

    dbcontrols::DBButtonEdit* bsSkinDBEdit4;
    dbcontrols::MaskEdit* MaskRCVDATE;
    dbcontrols::MaskEdit* MaskEXPDATE;
    dbcontrols::MaskEdit* MaskADVDATE;
    dbcontrols::DBLookupCombo* wwDBLookupCombo1;
    dbcontrols::DBEdit* bsSkinDBEdit2;
    dbcontrols::DBEdit* bsSkinDBEdit3;
    dbcontrols::DBEdit* DBEdit1;
    dbcontrols::DBEdit* DBEdit2;
    dbcontrols::DBEdit* DBEdit3;
    dbcontrols::DBEdit* DBEdit4;
    dbcontrols::DBButtonEdit* bsSkinDBEdit5;
    dbcontrols::DBEdit* bsSkinDBEdit6;
    dbcontrols::DBEdit* bsSkinDBEdit7;
    dbcontrols::DBEdit* bsSkinDBEdit8;
    dbcontrols::DBCheckBox* DBCheckBox1;
    dbcontrols::DBCheckBox* DBCheckBox2;
    dbcontrols::DBCheckBox* DBCheckBox3;
    dbcontrols::DBMemo* DBMemo1;
    dbcontrols::DBComboBox* DBComboBox1;
    dbcontrols::DBLookupCombo* wwDBLookupCombo2;
    QLineEdit* Edit1;
    dbcontrols::DBLookupCombo* wwDBLookupCombo4;
    QLineEdit* Edit2;
    QLineEdit* ED_SourceID;
    QLineEdit* ED_SourceMark;
    QCheckBox* CheckBox1;
    dbcontrols::DBRadioGroup* DBRadioGroup1;
    dbcontrols::DBEdit* bsSkinDBEdit10;

    // Creation, closing and keys.
    void FormCreate() override;
    void FormClose();
    // Enter moves the focus forward, Esc backward, through the tab stops; the key goes on.
    void FormKeyDown(int key);

    // Record display.
    void DataSource1DataChange(dataset::Field* field);
    void LockEntryPanels();
    void UnlockEntryPanels();
    void MaskRCVDATEExit();
    void MaskEXPDATEExit();

    // Record entry and validation.
    void CDS_ChkPayNewRecord();
    void CDS_ChkPayIDValidate();
    void CDS_ChkPayACNT_IDValidate();
    void CDS_ChkPayPROVIDER_IDValidate();
    void CDS_ChkPayAMOUNTValidate();
    void CDS_ChkPayTAR_ACCNOValidate();
    void CDS_ChkPayAfterEdit();
    void CDS_ChkPayBeforePost();

    // Search, lookups and printing. F1 finds a returned cheque of the register; F2 starts the
    // report program on the current one; the buttons of the cheque-number and supplier boxes
    // pick an issued cheque or a supplier through the search dialog.
    void SpeedButton1Click() override;
    void SpeedButton2Click() override;
    void bsSkinDBEdit4ButtonClick();
    void bsSkinDBEdit5ButtonClick();
    // The lists of the three lookup combos open at their first drop-down.
    void wwDBLookupCombo1BeforeDropDown();
    void wwDBLookupCombo2BeforeDropDown();
    void wwDBLookupCombo4BeforeDropDown();

    // Server queries the record display has run since the window was built.
    int displayQueryCount() const { return displayQueries_; }

protected:
    void formShow() override;
    void formClose() override { FormClose(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWorkArea();
    void detachWorkArea() noexcept;
    void bindHandlers();
    void showDepartmentName();
    void showVoucher();
    void showContraAccountName();
    void fillPayeeTitles();
    // Runs the search dialog over a dataset and reads the named columns of the row the user
    // confirmed; nothing when the dialog was closed without confirming.
    std::optional<std::vector<std::string>> pickRow(dataset::ClientDataset& rows,
                                                    const std::string& tableName,
                                                    const std::string& orderClause,
                                                    const std::vector<std::string>& columns);
    // The lookup of a key display runs only when its key moved since the last one shown.
    struct ShownKey {
        std::optional<std::string> key;
    };
    bool keyMoved(ShownKey& shown, const std::string& key, bool recordChanged);
    ShownKey shownDepartment_, shownVoucher_, shownContraAccount_;
    int displayQueries_ = 0;
    // Set while a refused cheque copy puts the record back: the column checks stay quiet.
    bool restoringCopy_ = false;
    // Set once creation has set up the accounting-link switch from the user's settings.
    bool switchFromSettings_ = false;
    QWidget* workArea_ = nullptr;
    // The tab stops of the work area in tab order, for Enter and Esc.
    std::vector<QWidget*> tabChain_;
    dataset::DataSource::ObserverId displayObserver_ = 0;
};

}  // namespace kel::forms
