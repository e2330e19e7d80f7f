#include "forms/returned_cheques/FrmChkPayBk.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <utility>

#include "data/columns.h"
#include "data/schema.h"
#include "forms/base/failure_report.h"
#include "forms/returned_cheques/cheque_rows.h"
#include "forms/returned_cheques/skinned_prompts.h"
#include "platform/core/clock.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/money.h"
#include "platform/core/number_text.h"
#include "platform/files/ini_file.h"
#include "platform/sql/block.h"
#include "platform/sql/lookup.h"
#include "platform/sql/status.h"
#include "platform/ui/dispatcher.h"

namespace kel::forms {

namespace {

using Self = TFormChkPayBk;

constexpr const char* kFormName = "FormChkPayBk";
constexpr const char* kCaption = "應付票據退票維護";

// Today as "YYYY/MM/DD".
std::string todayText(const Clock& clock) {
    const LocalTime now = clock.now();
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", now.year, now.month, now.day);
    return text;
}

// A date editor's text as the register stores it, "YYYY/MM/DD" (a one-digit month or day,
// blank-padded as the editor leaves it, is written with two digits); empty for an editor that
// shows no date, none for text that is no date.
std::optional<std::string> storedDate(const std::string& text) {
    if (text.find_first_not_of(" /") == std::string::npos) return std::string();
    int parts[3];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    auto skipBlanks = [&](const char* p) {
        while (p != end && *p == ' ') ++p;
        return p;
    };
    for (int i = 0; i < 3; ++i) {
        at = skipBlanks(at);
        const auto [digitsEnd, ec] = std::from_chars(at, end, parts[i]);
        const char* next = skipBlanks(digitsEnd);
        const bool separated = i < 2 ? next != end && *next == '/' : next == end;
        if (ec != std::errc() || !separated) return std::nullopt;
        at = next + 1;
    }
    const std::chrono::year_month_day date{std::chrono::year(parts[0]),
                                           std::chrono::month(unsigned(parts[1])),
                                           std::chrono::day(unsigned(parts[2]))};
    if (parts[0] < 1 || parts[0] > 9999 || parts[1] < 1 || parts[2] < 1 || !date.ok())
        return std::nullopt;
    char written[32];
    std::snprintf(written, sizeof written, "%04d/%02d/%02d", parts[0], parts[1], parts[2]);
    return written;
}

// A number from text as the copy reads it: the whole text, else 0.
template <typename Number>
Number numberOrZero(const std::string& text) {
    return wholeNumber<Number>(text).value_or(Number{});
}

// What to tell the clerk about a record holding text that another program stored in bytes
// that are not CP950: the columns show it with the replacement character, and it cannot be
// stored again until corrected. Empty when the record holds none.
std::string undecodableTextWarning(const dataset::ClientDataset& cheques) {
    std::string columns;
    for (const auto& field : cheques.fields())
        if (field->isUndecodable())
            columns += (columns.empty() ? "「" : "、「") + field->displayLabel() + "」";
    if (columns.empty()) return {};
    return "支票 " + cheques.fieldByName("ID").asString() + " 的" + columns +
           "含有無法辨識的字元 (顯示為 " + std::string(kReplacementCharacter) +
           ")，請刪除或重新輸入這些字元後再存檔。";
}

// The row a display looks up by a key of the record. A key holding undecodable text equals no
// stored key, so it finds nothing.
std::optional<sql::LookupRow> lookupByKey(const sql::TransactionRef& transaction,
                                          const char* statement, const char* parameter,
                                          const dataset::Field& key) {
    if (key.isUndecodable()) return std::nullopt;
    return sql::lookupFirst(transaction, statement, {{parameter, key.storedValue()}});
}

// A key of the user data file as a display looks it up: text that is empty (a null field) or
// that CP950 cannot hold (which equals no stored key) finds nothing.
Value displayKey(const std::string& text) {
    if (text.empty() || !encodes(text)) return Value{};
    return Cp950Text{fromUtf8(text)};
}

// The department and contra account a new record takes, as the user data file gives them now;
// nothing when the file cannot be read, which the creation handler meets and reports.
std::optional<std::pair<Value, Value>> newRecordKeys(const std::filesystem::path& folder) {
    try {
        dataset::ClientDataset user{"aCDS"};
        user.loadFromFile(folder / "Kelmora.dat");
        if (user.isEmpty()) return std::pair{Value{}, Value{}};
        return std::pair{displayKey(user.fieldByName("DEP_NO").asString()),
                         displayKey(user.fieldByName("ACC_ID1").asString())};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The issued cheque of a number, with what accepting it needs besides: how many records the
// register holds of it, its bank account, its supplier's payee titles, and its department's and
// voucher's names, which the checks of the copied columns, the payee titles and the displays use
// instead of asking the server again. Each name is the first row found, as a display's own
// statement reads it. Read unprepared, in one round trip, so its columns are named here.
std::optional<sql::LookupRow> readIssuedCheque(const sql::TransactionRef& transaction,
                                               const Value& id) {
    struct Statement {
        std::string text;
        std::vector<sql::ColumnInfo> row;
    };
    static const Statement statement = [] {
        Statement built{"select ", {}};
        for (const data::ColumnDef& column : data::table("CHKPAY").columns) {
            built.text += "p." + std::string(column.name) + ", ";
            built.row.push_back(data::resultColumn("CHKPAY", column.name));
        }
        const struct {
            const char *table, *column, *as;
        } joined[] = {{"BANK_ACCOUNT", "ACNT_ID", "ACCOUNT_ACNT_ID"},
                      {"BANK_ACCOUNT", "ACNT_NO", "ACCOUNT_ACNT_NO"},
                      {"BANK_ACCOUNT", "BANK_NAME", "ACCOUNT_BANK_NAME"},
                      {"PROVIDER", "PAGE_TITLE1", "SUPPLIER_PAGE_TITLE1"},
                      {"PROVIDER", "PAGE_TITLE2", "SUPPLIER_PAGE_TITLE2"},
                      {"ACC_DEPART", "DEP_NAME", "CHEQUE_DEP_NAME"},
                      {"ACC_MAIN", "MASTERBILLID", "CHEQUE_MASTERBILLID"},
                      {"ACC_MAIN", "REMARK", "CHEQUE_REMARK"}};
        built.row.push_back({"RECORDS", ColumnType::Integer});
        for (const auto& column : joined)
            built.row.push_back(data::resultColumn(column.table, column.column, column.as));
        built.text +=
            "(select count(*) from CHKPAYBK b where b.ID = p.ID) as RECORDS,\n"
            "a.ACNT_ID as ACCOUNT_ACNT_ID, a.ACNT_NO as ACCOUNT_ACNT_NO,\n"
            "a.BANK_NAME as ACCOUNT_BANK_NAME, s.PAGE_TITLE1 as SUPPLIER_PAGE_TITLE1,\n"
            "s.PAGE_TITLE2 as SUPPLIER_PAGE_TITLE2,\n"
            "(select first 1 DEP_NAME from ACC_DEPART where DEP_NO = p.DEP_NO) as "
            "CHEQUE_DEP_NAME,\n"
            "(select first 1 MASTERBILLID from ACC_MAIN where SOURCE_ID = p.ID and SOURCE_FLAG = "
            "'Y')\nas CHEQUE_MASTERBILLID,\n"
            "(select first 1 REMARK from ACC_MAIN where SOURCE_ID = p.ID and SOURCE_FLAG = 'Y')\n"
            "as CHEQUE_REMARK from CHKPAY p\n"
            "left join BANK_ACCOUNT a on a.ACNT_ID = p.ACNT_ID\n"
            "left join PROVIDER s on s.PROVIDER_ID = p.PROVIDER_ID where p.ID = :ID";
        return built;
    }();
    return sql::lookupUnprepared(transaction, statement.text, statement.row, {{"ID", id}});
}

// A column of a looked-up row as text, or "" when there is no row.
std::string lookedUpText(const std::optional<sql::LookupRow>& row, std::string_view column) {
    return row ? row->text(column) : std::string();
}

}  // namespace

TFormChkPayBk::TFormChkPayBk(const ui::ModuleContext& context, QWidget* parent)
    : TFormBaseData(context, parent),
      DSP_ChkPay(SQLConnection1, "select * from CHKPAYBK\norder by KEYINTIME", "CHKPAYBK"),
      DSP_ChkPaySearch(SQLConnection1, "select * from CHKPAY\norder by KEYINTIME", "CHKPAY"),
      DSP_BankAccount(SQLConnection1, "select * from BANK_ACCOUNT", "BANK_ACCOUNT"),
      DSP_Fac(SQLConnection1, "select * from PROVIDER order by PROVIDER_ID", "PROVIDER"),
      DSP_AccDep(SQLConnection1, "select * from ACC_DEPART", "ACC_DEPART"),
      DSP_AccKind(SQLConnection1, "select * from ACC_KIND", "ACC_KIND") {
    setObjectName(kFormName);
    setCaptionText(kCaption);
    setClientWidth(793);

    const std::pair<dataset::ClientDataset*, dataset::Provider*> chains[] = {
        {&CDS_ChkPay, &DSP_ChkPay},           {&CDS_ChkPaySearch, &DSP_ChkPaySearch},
        {&CDS_BankAccount, &DSP_BankAccount}, {&CDS_Fac, &DSP_Fac},
        {&CDS_AccDep, &DSP_AccDep},           {&CDS_AccKind, &DSP_AccKind}};
    for (auto [records, provider] : chains)
        setUpDataset(*records, *provider, columnLabels(provider->tableName()));
    // The issued cheques are only browsed here, and they can run to millions: the list is read
    // as the lookup's grid needs its rows, and nothing may change them through it.
    CDS_ChkPaySearch.setFetchOnDemand(true);
    // The record's number is the issued cheque's byte for byte, however it was typed or picked.
    CDS_ChkPay.fieldByName("ID").setTrimmed(true);
    // The register grows for years: the window reads its first rows at opening and the rest as
    // the clerk moves, from wherever a move or a locate leads, and edits it all the same.
    DSP_ChkPay.setOrderKey("KEYINTIME");
    CDS_ChkPay.setFetchOnDemand(true);

    // The work area's controls bind to the register's fields as they are built.
    DataSource1.setDataset(&CDS_ChkPay);
    setRecordNoun("支票");
    setRegistration(SQLConnection1, "PROVIDER");
    setSearch({"CHKPAYBK", "", "ID"});
    buildChequeWorkArea();
    bindHandlers();
}

void TFormChkPayBk::Loaded() {
    TFormBaseData::Loaded();
    SQLConnection1.connect();
    // The issued cheques can run to millions: their list opens at the cheque lookup's first
    // use, which reloads it at every use anyway.
    // The first record's displays wait for the opening's one lookup, which also tells
    // whether the window is registered.
    display_.openingBegins();
    CDS_ChkPay.open();
    CDS_Fac.open();
    CDS_AccDep.open();
    int lookedUp = 0;
    const int displays = display_.openingEnds();
    const auto [depNo, sourceId, accNo] = displayKeys(displays, lookedUp);
    // The names a new record's defaults show come with it: a new record needs no lookup.
    const auto newKeys = newRecordKeys(context().programFolder);
    ++displayQueries_;
    sql::Block opening;
    addRegistrationCheck(opening);
    const sql::LookupRow read =
        lookUpOpening(opening, SQLConnection1.readTransaction(), depNo, sourceId, accNo,
                      newKeys ? newKeys->first : Value{}, newKeys ? newKeys->second : Value{});
    takeRegistrationCheck(read);
    showDisplays(displays, &read);
    if (newKeys) display_.readWithOpening({newKeys->first, newKeys->second, read});
}

void TFormChkPayBk::bindHandlers() {
    // A new record's displays follow its defaults once they are all set; an abandoned one's
    // follow the record current again.
    CDS_ChkPay.onNewRecord.add([this](dataset::ClientDataset&) {
        display_.recordChanging();
        CDS_ChkPayNewRecord();
    });
    CDS_ChkPay.afterEdit.add([this](dataset::ClientDataset&) { CDS_ChkPayAfterEdit(); });
    CDS_ChkPay.beforePost.add([this](dataset::ClientDataset&) { CDS_ChkPayBeforePost(); });
    CDS_ChkPay.afterPost.add([this](dataset::ClientDataset&) { CDS_ChkPayAfterPost(); });
    CDS_ChkPay.beforeDelete.add([this](dataset::ClientDataset&) { CDS_ChkPayBeforeDelete(); });
    CDS_ChkPay.beforeScroll.add([this](dataset::ClientDataset&) { display_.recordChanging(); });
    CDS_ChkPay.afterScroll.add([this](dataset::ClientDataset&) { showMovedRecord(); });
    connect(&transferWatch_, &QTimer::timeout, this,
            [this] { ui::dispatch(this, [this] { watchTransfers(); }); });
    const std::pair<const char*, void (Self::*)()> checks[] = {
        {"ID", &Self::CDS_ChkPayIDValidate},
        {"ACNT_ID", &Self::CDS_ChkPayACNT_IDValidate},
        {"PROVIDER_ID", &Self::CDS_ChkPayPROVIDER_IDValidate},
        {"AMOUNT", &Self::CDS_ChkPayAMOUNTValidate},
        {"TAR_ACCNO", &Self::CDS_ChkPayTAR_ACCNOValidate},
        {"DEP_NO", &Self::CDS_ChkPayDEP_NOValidate}};
    for (auto [field, handler] : checks)
        CDS_ChkPay.fieldByName(field).setOnValidate([this, handler = handler](dataset::Field&) {
            if (!restoringCopy_) (this->*handler)();
        });

    bsSkinDBEdit4->setOnButtonClick([this] { bsSkinDBEdit4ButtonClick(); });
    bsSkinDBEdit5->setOnButtonClick([this] { bsSkinDBEdit5ButtonClick(); });
    connect(MaskRCVDATE, &dbcontrols::MaskEdit::exited, this,
            [this] { ui::dispatch(this, [this] { MaskRCVDATEExit(); }); });
    connect(MaskEXPDATE, &dbcontrols::MaskEdit::exited, this,
            [this] { ui::dispatch(this, [this] { MaskEXPDATEExit(); }); });
}

// ---- Creation, closing, keys ----

void TFormChkPayBk::FormCreate() {
    TFormBaseData::FormCreate();

    const std::filesystem::path& folder = context().programFolder;
    UserContext.UserID = files::IniFile(folder / "Kelmora.ini").readString("privite", "USERID");

    aCDS.loadFromFile(folder / "Kelmora.dat");
    auto column = [this](const char* name) {
        const dataset::Field& field = aCDS.fieldByName(name);
        return aCDS.isEmpty() ? std::string() : field.asString();
    };
    UserContext.DepNo = column("DEP_NO");
    UserContext.AccLink = column("ACC_LINK");
    UserContext.AccID1 = column("ACC_ID1");

    const bool linkAvailable = UserContext.AccLink == "Y";
    CheckBox1->setEnabled(linkAvailable);
    CheckBox1->setChecked(linkAvailable);
    if (linkAvailable)
        CheckBox1->setChecked(
            files::IniFile(folder / "Bill.ini").readInteger(kFormName, "acc_check", 0) != 0);
    switchFromSettings_ = true;
    // The save's connection attaches while the clerk reads the window, off the opening's path,
    // and prepares the save's statement.
    SQLConnection2.connectInBackground({saveStatement()});
}

void TFormChkPayBk::FormClose() {
    // A switch that the settings could not set up holds no choice of the user's to store.
    if (!switchFromSettings_) return;
    files::IniFile(context().programFolder / "Bill.ini")
        .writeString(kFormName, "acc_check", CheckBox1->isChecked() ? "1" : "0");
}

// ---- Record display ----

void TFormChkPayBk::DataSource1DataChange(dataset::Field* field) {
    if (!CDS_ChkPay.active()) return;
    if (CDS_ChkPay.state() == dataset::DatasetState::Browse) {
        MaskRCVDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("RCVDATE").asString()));
        MaskEXPDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("EXPDATE").asString()));
        MaskADVDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("ADVDATE").asString()));
    }
    if (field == nullptr && CDS_ChkPay.state() == dataset::DatasetState::Browse) {
        // A browsed record's panels are open, as at opening, whatever the last edit locked: only
        // an edit of a record from another document locks them (CDS_ChkPayAfterEdit).
        UnlockEntryPanels();
    }
    // Moving to a record or rereading it refreshes the rest (showMovedRecord).
    auto key = [this](const char* name) { return CDS_ChkPay.fieldByName(name).asString(); };
    showDisplays(display_.dataChanged({key("DEP_NO"), key("ID"), key("TAR_ACCNO")}, !field));
}

void TFormChkPayBk::showMovedRecord() {
    const std::optional<sql::LookupRow> readWithDeletion = display_.takeReadWithDeletion();
    // The database may hold other names or another voucher for keys the display kept.
    if (!CDS_ChkPay.active()) return;
    const int kept = display_.keptThroughRecordChange();
    int lookedUp = 0;
    const DisplayKeys keys = displayKeys(RecordDisplay::kAll, lookedUp);
    const sql::LookupRow* newRecordNames =
        CDS_ChkPay.state() == dataset::DatasetState::Insert
            ? display_.newRecordNames(keys.depNo, keys.sourceId, keys.accNo)
            : nullptr;
    if (readWithDeletion) {
        showDisplays(kept, &*readWithDeletion);
    } else if (newRecordNames) {
        showDisplays(kept, newRecordNames, "NEW_");
    } else {
        showDisplays(kept);
    }
}

void TFormChkPayBk::showVoucher() {
    showDisplays(RecordDisplay::kVoucher);
}

TFormChkPayBk::DisplayKeys TFormChkPayBk::displayKeys(int displays, int& lookedUp) const {
    lookedUp = 0;
    auto keyOf = [&](int display, const char* name) {
        const dataset::Field& key = CDS_ChkPay.fieldByName(name);
        if (!(displays & display) || key.isUndecodable()) return Value{};
        lookedUp |= display;
        return key.storedValue();
    };
    return {keyOf(RecordDisplay::kDepartment, "DEP_NO"), keyOf(RecordDisplay::kVoucher, "ID"),
            keyOf(RecordDisplay::kContraAccount, "TAR_ACCNO")};
}

void TFormChkPayBk::showDisplays(int displays, const sql::LookupRow* readAlready,
                                 std::string_view prefix) {
    if (displays == 0 || display_.waitForOpening(displays)) return;
    int lookedUp = 0;
    const auto [depNo, sourceId, accNo] = displayKeys(displays, lookedUp);
    // The statement of a cheque being accepted read its department's and voucher's names too.
    const bool fromAcceptedCheque =
        display_.acceptedCheque() && lookedUp && !(lookedUp & RecordDisplay::kContraAccount) &&
        (!(lookedUp & RecordDisplay::kDepartment) || acceptedChequeHolds("DEP_NO")) &&
        (!(lookedUp & RecordDisplay::kVoucher) || acceptedChequeHolds("ID"));
    std::optional<sql::LookupRow> shown;
    std::optional<sql::DatabaseError> failure;
    if (fromAcceptedCheque) {
        shown = *display_.acceptedCheque();
    } else if (readAlready && lookedUp) {
        shown = *readAlready;
    } else if (lookedUp) {
        ++displayQueries_;
        try {
            shown = lookUpKeys(SQLConnection1.readTransaction(), depNo, sourceId, accNo);
        } catch (const sql::DatabaseError& e) {
            if (!e.isConnectionLost()) throw;
            // The names go rather than stay another record's; the clerk reads why once.
            lookedUp = 0;
            failure = e;
        }
    }
    auto show = [&](int display, QLineEdit* edit, const char* column) {
        const bool found = lookedUp & display;
        const std::string name =
            std::string(fromAcceptedCheque ? std::string_view("CHEQUE_") : prefix) + column;
        edit->setText(QString::fromStdString(found ? shown->text(name) : std::string()));
    };
    if (displays & RecordDisplay::kDepartment) show(RecordDisplay::kDepartment, Edit1, "DEP_NAME");
    if (displays & RecordDisplay::kVoucher) {
        show(RecordDisplay::kVoucher, ED_SourceID, "MASTERBILLID");
        show(RecordDisplay::kVoucher, ED_SourceMark, "REMARK");
    }
    if (displays & RecordDisplay::kContraAccount)
        show(RecordDisplay::kContraAccount, Edit2, "ACC_NAME");
    if (failure) {
        throw Error(reportFailure("display", CDS_ChkPay.fieldByName("ID").asString(),
                                  "資料讀取失敗..!", *failure));
    }
}

bool TFormChkPayBk::fromOtherDocument() const {
    return !CDS_ChkPay.fieldByName("SOURCEID").asString().empty();
}

void TFormChkPayBk::LockEntryPanels() {
    bsSkinPanel9->setEnabled(false);
    bsSkinPanel8->setEnabled(false);
}

void TFormChkPayBk::UnlockEntryPanels() {
    bsSkinPanel9->setEnabled(true);
    bsSkinPanel8->setEnabled(true);
}

void TFormChkPayBk::MaskRCVDATEExit() {
    // A focus passing through leaves the accepted cheque's due dates as they are.
    if (CDS_ChkPay.state() != dataset::DatasetState::Insert || !MaskRCVDATE->changedThisVisit())
        return;
    MaskEXPDATE->setText(MaskRCVDATE->text());
    MaskADVDATE->setText(MaskRCVDATE->text());
}

void TFormChkPayBk::MaskEXPDATEExit() {
    if (CDS_ChkPay.state() != dataset::DatasetState::Insert || !MaskEXPDATE->changedThisVisit())
        return;
    MaskADVDATE->setText(MaskEXPDATE->text());
}

// ---- Record entry and validation ----

void TFormChkPayBk::CDS_ChkPayNewRecord() {
    auto field = [this](const char* name) -> dataset::Field& {
        return CDS_ChkPay.fieldByName(name);
    };
    field("KEYINTIME").setAsString(entryTimeText(context().clock.now()));
    field("MONEY_ID").setAsString("$NTD");
    field("RATE").setAsFloat(1);
    field("AMOUNT").setAsFloat(0);
    field("CURRAMT").setAsFloat(0);
    field("EMPLOYEE_ID").setAsString(UserContext.UserID);
    field("DRAW").setAsString("Y");
    field("BACK").setAsString("N");
    field("TITLE").setAsString("Y");
    field("CHK_TYPE").setAsString("0");
    field("TAR_ACCNO").setAsString(UserContext.AccID1);
    field("DEP_NO").setAsString(UserContext.DepNo);
    const QString today = QString::fromStdString(todayText(context().clock));
    MaskRCVDATE->setText(today);
    MaskEXPDATE->setText(today);
    MaskADVDATE->setText(today);
    // A new record is entered through the cheque panel, whatever the last edited record locked,
    // and starts at its number, unless the user started it by typing into another control:
    // the focus and the keys stay there.
    UnlockEntryPanels();
    if (!DataSource1.startingEdit()) bsSkinDBEdit4->setFocus();
}

std::optional<std::string> TFormChkPayBk::loadedId() const {
    if (CDS_ChkPay.state() != dataset::DatasetState::Edit) return std::nullopt;
    return CDS_ChkPay.textAt(CDS_ChkPay.recNo() - 1, CDS_ChkPay.fieldByName("ID").index());
}

std::vector<std::pair<std::string, Value>> TFormChkPayBk::rowAsRead() const {
    const bool stored = CDS_ChkPay.state() != dataset::DatasetState::Insert && CDS_ChkPay.recNo();
    std::vector<std::pair<std::string, Value>> row;
    for (const auto& field : CDS_ChkPay.fields()) {
        row.emplace_back(
            field->name(),
            stored ? CDS_ChkPay.storedValueAt(CDS_ChkPay.recNo() - 1, field->index()) : Value{});
    }
    return row;
}

void TFormChkPayBk::CDS_ChkPayIDValidate() {
    dataset::Field& id = CDS_ChkPay.fieldByName("ID");
    const auto cheque = readIssuedCheque(SQLConnection1.readTransaction(), id.storedValue());
    if (!cheque || cheque->isNull("ID")) {
        warn(bsSkinMessage1, "支票號碼不存在..!");
        throw SilentAbort();
    }
    // One record per cheque: the save would overwrite another record of the number. The record
    // being edited may hold it with a trailing blank of an earlier version.
    const std::optional<std::string> loaded = loadedId();
    if (cheque->text("RECORDS") != "0" && !(loaded && sameChequeNumber(id.asString(), *loaded))) {
        warn(bsSkinMessage1, "該支票已登錄退票..!");
        throw SilentAbort();
    }

    // The copy shows on the screen only once accepted, so that a refused number changes
    // nothing there either, not even behind its warning.
    const RecordDisplay::Acceptance accepting = display_.accepting(*cheque);
    CDS_ChkPay.disableControls();
    try {
        copyCheque(*cheque);
    } catch (...) {
        CDS_ChkPay.enableControls(false);  // the copy was put back
        throw;
    }
    CDS_ChkPay.enableControls();
    CDS_ChkPay.fieldByName("CHG_DATE").setAsString(todayText(context().clock));
    CDS_ChkPay.fieldByName("EMPLOYEE_ID").setAsString(UserContext.UserID);

    // The accepted cheque's dates and payee titles, which the post and the title list use.
    MaskRCVDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("RCVDATE").asString()));
    MaskEXPDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("EXPDATE").asString()));
    MaskADVDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("ADVDATE").asString()));
    fillPayeeTitles();
}

void TFormChkPayBk::copyCheque(const sql::LookupRow& cheque) {
    struct Copy {
        dataset::Field* field;
        std::string text;
        Value before;
    };
    std::vector<Copy> copies;
    for (const auto& field : CDS_ChkPay.fields()) {
        if (field->name() == "ID" || field->name() == "TAR_ACCNO") continue;
        std::string text = cheque.text(field->name());
        // No other record holds the cheque (its number is refused otherwise), so a returned
        // status is the mark of a deleted record, or of this one: the record starts not cashed,
        // as at the cheque's first return, and can be deleted.
        if (field->name() == "CHK_TYPE" && text == "5") text = "0";
        copies.push_back({field.get(), std::move(text), field->value()});
    }
    try {
        for (const Copy& copy : copies) {
            switch (copy.field->type()) {
                case ColumnType::Text:
                    copy.field->setAsString(copy.text);
                    break;
                case ColumnType::Integer:
                    copy.field->setAsInteger(numberOrZero<int64_t>(copy.text));
                    break;
                case ColumnType::Float:
                    copy.field->setAsFloat(numberOrZero<double>(copy.text));
                    break;
            }
        }
    } catch (...) {
        // A refused number changes no column: what the copy wrote so far is put back, without
        // running the column checks again.
        restoringCopy_ = true;
        try {
            for (const Copy& copy : copies) copy.field->setValue(copy.before);
        } catch (...) {
            restoringCopy_ = false;
            throw;
        }
        restoringCopy_ = false;
        throw;
    }
}

bool TFormChkPayBk::acceptedChequeHolds(const char* column) const {
    const sql::LookupRow* cheque = display_.acceptedCheque();
    if (!cheque) return false;
    const dataset::Field& key = CDS_ChkPay.fieldByName(column);
    // Undecodable text would not find by a parameter what the cheque's join found by its bytes.
    return key.asString() == cheque->text(column) && !key.isUndecodable();
}

void TFormChkPayBk::CDS_ChkPayACNT_IDValidate() {
    std::string accountId, accountNo, bankName;
    if (acceptedChequeHolds("ACNT_ID")) {
        const sql::LookupRow& cheque = *display_.acceptedCheque();
        accountId = cheque.text("ACCOUNT_ACNT_ID");
        accountNo = cheque.text("ACCOUNT_ACNT_NO");
        bankName = cheque.text("ACCOUNT_BANK_NAME");
    } else if (const auto account = sql::lookupFirst(
                   SQLConnection1.readTransaction(),
                   "select * from BANK_ACCOUNT where ACNT_ID = :ACNT_ID",
                   {{"ACNT_ID", CDS_ChkPay.fieldByName("ACNT_ID").storedValue()}})) {
        accountId = account->text("ACNT_ID");
        accountNo = account->text("ACNT_NO");
        bankName = account->text("BANK_NAME");
    }
    if (accountId.empty()) {
        warn(bsSkinMessage1, "帳號輸入錯誤..!");
        throw SilentAbort();
    }
    CDS_ChkPay.fieldByName("ACNT_NO").setAsString(accountNo);
    CDS_ChkPay.fieldByName("BANK_NAME").setAsString(bankName);
}

void TFormChkPayBk::CDS_ChkPayPROVIDER_IDValidate() {
    // The supplier code is taken as it is.
}

void TFormChkPayBk::CDS_ChkPayAMOUNTValidate() {
    const dataset::Field& rate = CDS_ChkPay.fieldByName("RATE");
    const double amount = CDS_ChkPay.fieldByName("AMOUNT").asFloat();
    // Kept to the cent, as the voucher and the report take it.
    Cents local;
    try {
        local = Cents::fromAmount(amount * (rate.isNull() ? 0.0 : rate.asFloat()));
    } catch (const MoneyRangeError& e) {
        throw Error("支票 " + CDS_ChkPay.fieldByName("ID").asString() +
                    " 的本幣金額 (票面金額 × 匯率) 無法計算：" + e.what() +
                    "，請更正票面金額或匯率");
    }
    CDS_ChkPay.fieldByName("CURRAMT").setAsFloat(local.amount());
}

void TFormChkPayBk::CDS_ChkPayTAR_ACCNOValidate() {
    // A new record's default was read with the opening; any other account is read now.
    const Value accNo = CDS_ChkPay.fieldByName("TAR_ACCNO").storedValue();
    const std::optional<std::string> readWithOpening = display_.newRecordDefaultName(
        RecordDisplay::kContraAccount, CDS_ChkPay.state() == dataset::DatasetState::Insert, accNo);
    const std::string name =
        readWithOpening ? *readWithOpening
                        : lookUpKeys(SQLConnection1.readTransaction(), Value{}, Value{}, accNo)
                              .text("ACC_NAME");
    if (name.empty()) {
        messageBoxes().standard("對方科目代號錯誤..!", ui::DialogType::Warning,
                                {ui::DialogButton::Ok}, 0);
        throw SilentAbort();
    }
}

void TFormChkPayBk::CDS_ChkPayDEP_NOValidate() {
    // The department goes into the voucher's lines and header as it stands: one that ACC_DEPART
    // does not hold is refused as an unknown contra account is. A record may have none.
    // A new record's default was read with the opening, an accepted cheque's with the cheque.
    const Value depNo = CDS_ChkPay.fieldByName("DEP_NO").storedValue();
    if (isNull(depNo)) return;
    const std::optional<std::string> readWithOpening = display_.newRecordDefaultName(
        RecordDisplay::kDepartment, CDS_ChkPay.state() == dataset::DatasetState::Insert, depNo);
    const std::string name =
        acceptedChequeHolds("DEP_NO") ? display_.acceptedCheque()->text("CHEQUE_DEP_NAME")
        : readWithOpening             ? *readWithOpening
                          : lookUpKeys(SQLConnection1.readTransaction(), depNo, Value{}, Value{})
                                .text("DEP_NAME");
    if (name.empty()) {
        messageBoxes().standard("部門代號錯誤..!", ui::DialogType::Warning, {ui::DialogButton::Ok},
                                0);
        throw SilentAbort();
    }
}

void TFormChkPayBk::CDS_ChkPayAfterEdit() {
    if (const std::string warning = undecodableTextWarning(CDS_ChkPay); !warning.empty())
        warn(bsSkinMessage1, warning.c_str());
    if (fromOtherDocument()) {
        LockEntryPanels();
        return;
    }
    UnlockEntryPanels();
    fillPayeeTitles();
}

void TFormChkPayBk::fillPayeeTitles() {
    if (acceptedChequeHolds("PROVIDER_ID")) {
        const sql::LookupRow& cheque = *display_.acceptedCheque();
        DBComboBox1->setItems({QString::fromStdString(cheque.text("SUPPLIER_PAGE_TITLE1")),
                               QString::fromStdString(cheque.text("SUPPLIER_PAGE_TITLE2"))});
        return;
    }
    const auto supplier = lookupByKey(
        SQLConnection1.readTransaction(),
        "select PROVIDER_ID, PROVIDER_SNAME, PROVIDER_NAME, BANK_TITLE, PAGE_TITLE1, PAGE_TITLE2\n"
        "from PROVIDER where PROVIDER_ID = :PROVIDER_ID",
        "PROVIDER_ID", CDS_ChkPay.fieldByName("PROVIDER_ID"));
    DBComboBox1->setItems({QString::fromStdString(lookedUpText(supplier, "PAGE_TITLE1")),
                           QString::fromStdString(lookedUpText(supplier, "PAGE_TITLE2"))});
}

void TFormChkPayBk::CDS_ChkPayBeforePost() {
    if (const std::string warning = undecodableTextWarning(CDS_ChkPay); !warning.empty()) {
        warn(bsSkinMessage1, warning.c_str());
        throw SilentAbort();
    }
    // The dates the editors show; an editor without one gives a null date. Text that is no date
    // (another program stored it) is named before anything is stored: the editors are
    // read-only, and an accepted cheque number brings the cheque's own dates.
    const std::pair<dataset::Field*, const dbcontrols::MaskEdit*> editors[] = {
        {&CDS_ChkPay.fieldByName("RCVDATE"), MaskRCVDATE},
        {&CDS_ChkPay.fieldByName("EXPDATE"), MaskEXPDATE},
        {&CDS_ChkPay.fieldByName("ADVDATE"), MaskADVDATE}};
    std::vector<std::string> dates;
    for (const auto& [field, editor] : editors) {
        const std::string text = editor->text().toStdString();
        const std::optional<std::string> date = storedDate(text);
        if (!date) {
            warn(bsSkinMessage1,
                 field->displayLabel() + "格式錯誤\n「" + text +
                     "」不是 YYYY/MM/DD 的日期，請重新輸入支票號碼以帶入支票的日期");
            throw SilentAbort();
        }
        dates.push_back(*date);
    }
    CDS_ChkPay.fieldByName("CHG_DATE").setAsString(todayText(context().clock));
    for (size_t i = 0; i < dates.size(); ++i) editors[i].first->setAsString(dates[i]);
}

}  // namespace kel::forms
