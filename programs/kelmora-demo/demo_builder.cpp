/*
 * Builds a folder of demonstration data: a database of generated suppliers, cheques and vouchers,
 * and the packet and ini files beside it. buildDemoFolder checks the options and the folder, lets
 * buildDatabase create the database and fill it in one transaction, then writes the small files.
 * Rows go through RowInserter, which turns a table definition into one prepared insert.
 * ChequeWriter derives cheques from their index and from draws of a generator with a fixed seed,
 * and passes returned ones on to a second table and to vouchers. The DemoReport collects row
 * counts and file paths along the way.
 */
#include "programs/kelmora-demo/demo_builder.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "data/columns.h"
#include "data/schema.h"
#include "declared_modules.h"
#include "platform/core/error.h"
#include "platform/core/value.h"
#include "platform/files/data_packet.h"
#include "platform/files/ini_file.h"
#include "platform/files/regular_file.h"
#include "platform/sql/attachment.h"
#include "platform/sql/connection.h"
#include "platform/sql/query.h"
#include "platform/sql/transaction_scope.h"

namespace kel::demo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// splitmix64: the same sequence on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // Steps the state by a fixed constant and returns a mixed copy of it, so the state alone
    // decides what follows: one draw more or less shifts the values of the draws after it.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be positive: 0 would divide by zero, and a negative n would turn
    // into a huge unsigned divisor.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    template <typename T, size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[below(static_cast<int>(N))];
    }

private:
    uint64_t state_;
};

std::string dateText(sys_days day) {
    year_month_day ymd{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02u/%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

// "yyyymmddhhnnsszz": the milliseconds take two digits below 100 and three from 100 up.
std::string keyInTime(sys_days day, int secondOfDay, int millisecond) {
    // For 2 January 2024, second 30600 and millisecond 7 this gives 2024010208300007: 30600 / 3600
    // is 8 hours, and 30600 / 60 % 60 is 30 minutes. Millisecond 123 gives one character more,
    // since %02d is a minimum width.
    year_month_day ymd{day};
    char text[24];
    std::snprintf(text, sizeof text, "%04d%02u%02u%02d%02d%02d%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60, millisecond);
    return text;
}

// Pads with zeros but never cuts: digits(7, 4) is 0007, and digits(10099999, 7) keeps its eight
// digits.
std::string digits(uint64_t number, int width) {
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
    return text;
}

// Inserts rows into one table with a single prepared statement that lists every column.
// Each row starts as nulls; set() fills columns by name, insert() writes the row.
class RowInserter {
public:
    // Builds the statement from the table definition: columns A and B of table T give INSERT INTO
    // T (A, B) VALUES (:A, :B). The definition and the transaction are held by reference and must
    // outlive the inserter.
    RowInserter(sql::TransactionScope& transaction, const data::TableDef& table)
        : table_(table),
          transaction_(transaction),
          query_(transaction.connection()),
          values_(table.columns.size()) {
        std::string columns, parameters;
        for (size_t i = 0; i < table.columns.size(); ++i) {
            std::string_view name = table.columns[i].name;
            if (i > 0) {
                columns += ", ";
                parameters += ", ";
            }
            columns += name;
            parameters += ":" + std::string(name);
            index_.emplace(name, i);
        }
        query_.setSql("INSERT INTO " + std::string(table.name) + " (" + columns + ") VALUES (" +
                      parameters + ")");
    }

    // Holds the value back until insert(). A second set() of the same column replaces the first,
    // which writeReturned relies on for EMPLOYEE_ID.
    RowInserter& set(std::string_view column, Value value) {
        auto found = index_.find(column);
        if (found == index_.end())
            throw Error("Column " + std::string(column) + " is not in " + std::string(table_.name));
        values_[found->second] = std::move(value);
        return *this;
    }

    void insert() {
        for (size_t i = 0; i < values_.size(); ++i) {
            query_.bind(table_.columns[i].name, values_[i]);
            // Cleared for the next row, so that a column set only now and then does not carry its
            // old value over.
            values_[i] = std::monostate{};
        }
        query_.execute(transaction_);
        ++count_;
    }

    int count() const { return count_; }

private:
    const data::TableDef& table_;
    sql::TransactionScope& transaction_;
    sql::Query query_;
    std::vector<Value> values_;
    std::unordered_map<std::string_view, size_t> index_;
    int count_ = 0;
};

struct Department {
    const char* code;
    const char* name;
    const char* englishName;
};
// The order matters: writeCheque draws from positions 1 to 5 and so gives no cheque to the first
// entry.
constexpr std::array<Department, 6> kDepartments{{
    {"A01", "總經理室", "President Office"},
    {"B01", "財務部", "Finance Department"},
    {"B02", "會計部", "Accounting Department"},
    {"C01", "業務部", "Sales Department"},
    {"D01", "採購部", "Purchasing Department"},
    {"E01", "生產部", "Production Department"},
}};

struct LedgerAccount {
    const char* code;
    const char* name;  // nullptr: an account entered without a name
    const char* kind;
    const char* kindName;
};
constexpr std::array<LedgerAccount, 14> kLedgerAccounts{{
    {"1101", "現金", "1", "資產"},
    {"1102", "銀行存款", "1", "資產"},
    {"1121", "應收票據", "1", "資產"},
    {"1141", "應收帳款", "1", "資產"},
    {"2101", "應付票據", "2", "負債"},
    {"2102", "應付帳款", "2", "負債"},
    {"2103", "應付費用", "2", "負債"},
    {"2199", nullptr, "2", "負債"},
    {"3101", "股本", "3", "業主權益"},
    {"4101", "銷貨收入", "4", "收入"},
    {"5101", "進貨", "5", "成本"},
    {"6101", "薪資支出", "6", "費用"},
    {"6102", "租金支出", "6", "費用"},
    {"6199", nullptr, "6", "費用"},
}};
constexpr const char* kNotesPayable = "2101";

struct BankAccount {
    const char* id;
    const char* bankId;
    const char* bankName;
    const char* accountNo;
    const char* chequePrefix;
};
constexpr std::array<BankAccount, 6> kBankAccounts{{
    {"TWB-01", "004", "臺灣銀行 城中分行", "004-001-0012345", "AA"},
    {"LBT-01", "005", "臺灣土地銀行 館前分行", "005-001-0023456", "AB"},
    {"TCB-01", "006", "合作金庫商業銀行 松江分行", "006-570-0034567", "AC"},
    {"FCB-01", "007", "第一商業銀行 南京東路分行", "007-102-0045678", "AD"},
    {"HNB-01", "008", "華南商業銀行 中山分行", "008-130-0056789", "AE"},
    {"CHB-01", "009", "彰化商業銀行 建成分行", "009-521-0067890", "AF"},
}};

constexpr std::array<const char*, 12> kTradeNames{"永信", "佳和", "長春", "瑞豐", "明德", "昇陽",
                                                  "協和", "福興", "順發", "金源", "大成", "宏益"};
struct Trade {
    const char* name;
    const char* className;
};
// The position counts: insertSuppliers turns it into PROVIDER_CLASSID, so a trade added in the
// middle renumbers those behind it.
constexpr std::array<Trade, 8> kTrades{{
    {"五金", "原料"},
    {"紙業", "包材"},
    {"印刷", "包材"},
    {"電子", "零件"},
    {"塑膠", "原料"},
    {"運輸", "勞務"},
    {"機械", "設備"},
    {"化工", "原料"},
}};
constexpr std::array<const char*, 3> kCompanyForms{"股份有限公司", "有限公司", "企業社"};
constexpr std::array<const char*, 10> kSurnames{"陳", "林", "黃", "張", "李",
                                                "王", "吳", "劉", "蔡", "楊"};
constexpr std::array<const char*, 10> kGivenNames{"志明", "淑芬", "建宏", "美玲", "俊傑",
                                                  "雅婷", "家豪", "怡君", "宗翰", "淑惠"};
struct City {
    const char* name;
    const char* postCode;
    const char* phoneArea;
};
constexpr std::array<City, 6> kCities{{
    {"臺北市中山區", "104", "02"},
    {"新北市板橋區", "220", "02"},
    {"桃園市中壢區", "320", "03"},
    {"臺中市西屯區", "407", "04"},
    {"臺南市東區", "701", "06"},
    {"高雄市前鎮區", "806", "07"},
}};
constexpr std::array<const char*, 8> kRoads{"中山路",     "民生路",     "復興路", "建國路",
                                            "中正路二段", "仁愛路三段", "文化路", "成功路"};
constexpr std::array<const char*, 3> kUsers{"A0012", "A0015", "B0007"};
constexpr const char* kApprover = "B0001";
constexpr std::array<const char*, 6> kMemos{"支付貨款", "支付加工費", "預付訂金",
                                            "支付運費", "支付租金",   "支付模具費"};
constexpr std::array<const char*, 3> kReturnReasons{"存款不足退票", "發票人簽章不符退票",
                                                    "票據逾期退票"};

std::string personName(Random& random) {
    return std::string(random.pick(kSurnames)) + random.pick(kGivenNames);
}
std::string phone(const City& city, Random& random) {
    return std::string(city.phoneArea) + "-" + digits(2000 + random.below(7000), 4) + "-" +
           digits(random.below(10000), 4);
}
std::string address(const City& city, Random& random) {
    return std::string(city.name) + random.pick(kRoads) + std::to_string(1 + random.below(300)) +
           "號";
}

struct Supplier {
    std::string id, name, shortName, boss;
};

void insertDepartments(sql::TransactionScope& transaction) {
    RowInserter rows(transaction, data::table("ACC_DEPART"));
    for (const Department& d : kDepartments)
        rows.set("DEP_NO", d.code).set("DEP_NAME", d.name).set("DEP_ENAME", d.englishName).insert();
}

void insertLedgerAccounts(sql::TransactionScope& transaction) {
    RowInserter rows(transaction, data::table("ACC_KIND"));
    for (const LedgerAccount& a : kLedgerAccounts) {
        rows.set("ACC_NO", a.code).set("KIND_CODE", a.kind).set("KIND_CODE_NAME", a.kindName);
        // Left unset, ACC_NAME goes in as null.
        if (a.name) rows.set("ACC_NAME", a.name);
        rows.insert();
    }
}

void insertBankAccounts(sql::TransactionScope& transaction) {
    RowInserter rows(transaction, data::table("BANK_ACCOUNT"));
    double balance = 1'250'000;
    for (const BankAccount& b : kBankAccounts) {
        rows.set("ACNT_ID", b.id)
            .set("BANK_ID", b.bankId)
            .set("BANK_NAME", b.bankName)
            .set("ACNT_NO", b.accountNo)
            .set("ACCU_CLASS", "支票存款")
            .set("CON_PHONE", "02-2571-3300")
            .set("CON_PEOPLE", "王美玲")
            .set("BILL_RPT", "支票")
            .set("INI_DATE", "2023/12/31")
            .set("TRNDATE", "2026/11/30")
            .set("MONEY_CLASS", "$NTD")
            .set("BEFORE_AMT", balance)
            .set("SAFE_AMT", 200'000.0)
            .set("NOW_AMT", balance * 1.4)
            .set("BANKSUB", kNotesPayable)
            .set("BROWSUB", "1102")
            .set("NOTE", "公司支票存款帳戶")
            .insert();
        balance += 830'000;
    }
}

// Inserts 36 suppliers, F0001 to F0036, and returns them in that order for ChequeWriter to draw
// from. Trade, name and company form follow from the index; people, places and sums are drawn.
std::vector<Supplier> insertSuppliers(sql::TransactionScope& transaction, Random& random) {
    RowInserter rows(transaction, data::table("PROVIDER"));
    std::vector<Supplier> suppliers;
    for (int i = 0; i < 36; ++i) {
        // 5 and 8 share no factor, so eight suppliers in a row cover all eight trades: 0, 5, 2, 7,
        // 4, 1, 6, 3.
        const Trade& trade = kTrades[(i * 5) % kTrades.size()];
        Supplier s;
        s.id = "F" + digits(i + 1, 4);
        s.shortName = std::string(kTradeNames[i % kTradeNames.size()]) + trade.name;
        s.name = s.shortName + kCompanyForms[(i / 4) % kCompanyForms.size()];
        s.boss = personName(random);
        const City& city = random.pick(kCities);
        const BankAccount& bank = random.pick(kBankAccounts);
        // The account number comes from next() and not below(), because 14 digits do not fit an
        // int. PROVIDER_CLASSID is the trade's position plus one: i = 1 has the trade at position
        // 5 and class 06. STATE is Y for the last supplier only.
        rows.set("PROVIDER_ID", s.id)
            .set("PROVIDER_NAME", s.name)
            .set("PROVIDER_SNAME", s.shortName)
            .set("INVO_HEAD", s.name)
            .set("BUSINESS_NUM", digits(10'000'000 + random.below(89'999'999), 8))
            .set("PROVIDER_BOSS", s.boss)
            .set("E_MAIL", "service@" + s.id + ".example.com")
            .set("LIAISON", personName(random))
            .set("CON_PHONE", phone(city, random))
            .set("CON_ADD", address(city, random))
            .set("PROVIDER_PHONE", phone(city, random))
            .set("PROVIDER_FAX", phone(city, random))
            .set("MAIL_NUM", city.postCode)
            .set("TAX_KIND", "應稅")
            .set("PROVIDER_ADD", address(city, random))
            .set("BANK_ID", bank.bankId)
            .set("BANK_NAME", bank.bankName)
            .set("BANK_TITLE", s.name)
            .set("BANK_ACCID", digits(random.next() % 100'000'000'000'000ull, 14))
            .set("STATE", i == 35 ? "Y" : "N")
            .set("CR_DATE", "2023/06/01")
            .set("CONTRACT_SDATE", "2024/01/01")
            .set("CONTRACT_EDATE", "2026/12/31")
            .set("PROVIDER_CLASSID", digits(1 + (i * 5) % kTrades.size(), 2))
            .set("PROVIDER_CLASSNAME", trade.className)
            .set("ORDER_FLAG", "傳真")
            .set("ORDER_RECNAME", personName(random))
            .set("ORDER_FAX", phone(city, random))
            .set("ACC_FLAG", "月結")
            .set("ACC_RECNAME", personName(random))
            .set("ACC_RECADD", address(city, random))
            .set("ACC_UPPER", 500'000.0 + 100'000.0 * random.below(20))
            .set("BEFORE_NOTPAY", 0.0)
            .set("BEFORE_ADVPAY", 0.0)
            .set("NOTPAY", 10.0 * random.below(50'000))
            .set("ADVPAY", 0.0)
            .set("CLOSE_ACCDATE", "25")
            .set("PRICE_FLAG", "1")
            .set("CHG_DATE", "2026/10/15")
            .set("CHG_USER", kUsers[0])
            .set("IDISCOUNT", 0.0)
            .set("MONTHCASH_DIS", 0.0)
            .set("PAGE_TITLE1", s.name);
        // The other two suppliers in three keep a null FACTORY_ADD. The draws happen only inside
        // the branch, so changing the condition also changes the suppliers that follow.
        if (i % 3 == 0) rows.set("FACTORY_ADD", address(city, random));
        // Some suppliers also accept cheques made out to their owner.
        if (i % 2 == 0) rows.set("PAGE_TITLE2", s.boss);
        rows.insert();
        suppliers.push_back(std::move(s));
    }
    return suppliers;
}

void insertFormRegister(sql::TransactionScope& transaction) {
    // Other windows of the suite are registered; the returned-cheque window registers itself
    // at its first opening.
    RowInserter rows(transaction, data::table("SYS_FORMDATA"));
    rows.set("FORM_NAME", "FormChkPay").set("FORM_CAPTION", "應付票據維護");
    rows.set("MASTER_TABLE", "PROVIDER").insert();
    rows.set("FORM_NAME", "FormProvider").set("FORM_CAPTION", "廠商資料維護");
    rows.set("MASTER_TABLE", "PROVIDER").insert();
}

// Cheque numbers start at 100,000, so the last possible one is 10,099,999: eight digits, as many
// as a number may have.
constexpr int kMostCheques = 10'000'000;
constexpr sys_days kFirstIssueDay = sys_days{2024y / January / 2};
// A fixed day, not the clock, so that the statuses of the cheques do not depend on when the
// program runs.
constexpr sys_days kToday = sys_days{2026y / November / 30};
constexpr int kIssueDays = 1060;          // issue dates run to late November 2026
constexpr int kOfficeSeconds = 9 * 3600;  // cheques are written between 08:30 and 17:30
constexpr int kOfficeOpens = 8 * 3600 + 1800;

// Writes the cheques one by one in order of issue. A returned cheque adds a CHKPAYBK row and, if
// it was booked, a voucher of two lines and a header. The four inserters share the caller's
// transaction; committing is left to the caller.
class ChequeWriter {
public:
    ChequeWriter(sql::TransactionScope& transaction, std::vector<Supplier> suppliers, int cheques,
                 int returned, std::function<void(int, int)> progress)
        : suppliers_(std::move(suppliers)),
          cheques_(cheques),
          chequesToReturn_(returned),
          progress_(std::move(progress)),
          random_(20261215),
          issued_(transaction, data::table("CHKPAY")),
          returned_(transaction, data::table("CHKPAYBK")),
          voucherLines_(transaction, data::table("ACC_MAIN")),
          voucherHeaders_(transaction, data::table("ACC_MAST")) {}

    // The counts are read after the loop. With no cheques they are 0, and writeCheque, which
    // divides by cheques_, is not entered. An empty progress_ is allowed.
    void writeAll(DemoReport& report) {
        for (int i = 0; i < cheques_; ++i) {
            writeCheque(i, report);
            if (progress_) progress_(i + 1, cheques_);
        }
        report.rowsPerTable["CHKPAY"] = issued_.count();
        report.rowsPerTable["CHKPAYBK"] = returned_.count();
        report.rowsPerTable["ACC_MAIN"] = voucherLines_.count();
        report.rowsPerTable["ACC_MAST"] = voucherHeaders_.count();
    }

private:
    void writeCheque(int i, DemoReport& report) {
        // Cheques are spread evenly over the office hours of the period, whatever their number.
        int64_t officeSecond = static_cast<int64_t>(i) * kIssueDays * kOfficeSeconds / cheques_;
        // With 1000 cheques, cheque 1 falls on office second 1 * 1060 * 32400 / 1000 = 34344: one
        // whole day and 1944 seconds, so 3 January 2024 at 09:02:24. The product reaches about
        // 3.4e14 in the largest run, hence the 64-bit arithmetic.
        sys_days issueDay = kFirstIssueDay + days(officeSecond / kOfficeSeconds);
        int secondOfDay = kOfficeOpens + static_cast<int>(officeSecond % kOfficeSeconds);
        sys_days dueDay = issueDay + days(std::array{30, 45, 60, 90}[random_.below(4)]);
        // below() needs a positive number, so the list must not be empty; insertSuppliers returns
        // 36.
        const Supplier& supplier = suppliers_[random_.below(static_cast<int>(suppliers_.size()))];
        const BankAccount& bank = random_.pick(kBankAccounts);
        const Department& department = kDepartments[1 + random_.below(5)];
        // Multiples of ten: about three cheques in four lie between 1,000 and 80,990, the others
        // may reach 800,990. The inner draw comes first and sets the range of the outer one.
        double amount = 10.0 * (100 + random_.below(random_.below(4) == 0 ? 80'000 : 8'000));
        bool titled = random_.below(10) != 0;

        // A negative chequesToReturn_ takes cheques 5, 21, 37 and so on, if they fell due at least
        // five days before kToday. Otherwise a cheque is returned where the whole part of i *
        // returned / cheques steps up, which spreads the exact number evenly: 3 of 10 picks
        // cheques 3, 6 and 9, where 12/10, 21/10 and 30/10 reach the next whole number. That needs
        // returned <= cheques, so that no step is greater than one.
        bool returned = chequesToReturn_ < 0 ? i % 16 == 5 && dueDay + days(5) <= kToday
                                             : (int64_t(i) + 1) * chequesToReturn_ / cheques_ !=
                                                   int64_t(i) * chequesToReturn_ / cheques_;
        // Returned comes first, so such a cheque is 5 whatever its due date. Of the others past
        // due, about eleven in twelve become 2; the rest keep 0.
        std::string status = "0";
        if (returned)
            status = "5";
        else if (dueDay < kToday && random_.below(12) != 0)
            status = "2";
        ++report.chequesPerStatus[status];

        // The index makes the number unique across the banks: cheque 0 on the account with prefix
        // AA is AA0100000.
        std::string id = std::string(bank.chequePrefix) + digits(100'000 + i, 7);
        std::string keyTime = keyInTime(issueDay, secondOfDay, random_.below(1000));
        std::string memo = std::string(random_.pick(kMemos));
        // Stays empty for ordinary cheques, which leaves SOURCEID null; the first two returned
        // ones get a text such as PAY20240102001. returnedCount_ is raised later, in
        // writeReturned, so here it still counts the earlier ones.
        std::string sourceId;
        // Two returned cheques come from payment documents of another program.
        if (returned && returnedCount_ < 2)
            sourceId = "PAY" + keyTime.substr(0, 8) + digits(returnedCount_ + 1, 3);

        // Sets the columns that CHKPAY and CHKPAYBK have in common, so each name must exist in
        // both tables or set() throws. It inserts nothing: the caller adds its own columns and
        // calls insert(). The captures are references to locals, so fill must not be kept beyond
        // writeCheque.
        auto fill = [&](RowInserter& row, const std::string& chequeStatus) {
            row.set("EXPDATE", dateText(dueDay))
                .set("ADVDATE", dateText(dueDay))
                .set("PROVIDER_ID", supplier.id)
                .set("PROVIDER_NAME", supplier.name)
                .set("CHKTITLE", titled ? supplier.name : supplier.boss)
                .set("RCVDATE", dateText(issueDay))
                .set("ID", id)
                .set("ACNT_ID", bank.id)
                .set("ACNT_NO", bank.accountNo)
                .set("BANK_NAME", bank.bankName)
                .set("MONEY_ID", "$NTD")
                .set("RATE", 1.0)
                .set("AMOUNT", amount)
                .set("CURRAMT", amount)
                .set("KIND", dueDay - issueDay > days(30) ? "2" : "1")
                .set("TITLE", titled ? "Y" : "N")
                .set("BACK", "N")
                .set("DRAW", "Y")
                .set("EMPLOYEE_ID", kUsers[i % kUsers.size()])
                .set("CHK_TYPE", chequeStatus)
                .set("KEYINTIME", keyTime)
                .set("DEP_NO", department.code)
                .set("TAR_ACCNO", kDemoAccId1);
            // Only a record with status 0 can lack an approver, and then only where i divides by
            // 3. The status is that of the row being filled, so the two tables may differ for one
            // cheque.
            if (chequeStatus != "0" || i % 3 != 0) row.set("AGREE", kApprover);
            if (!sourceId.empty()) row.set("SOURCEID", sourceId);
        };

        fill(issued_, status);
        issued_.set("MEMO", memo)
            .set("ACCCNT", "Y")
            .set("DPTNO", department.code)
            .set("ACCDESC", "應付票據-" + supplier.shortName)
            .set("SRCBASNO", "P" + keyTime.substr(0, 8) + digits(i % 1000, 3))
            .set("CHG_DATE", dateText(status == "2" ? dueDay : issueDay))
            .set("PRNIMMED", "Y")
            .set("PRNONCE", int64_t{1})
            .set("ACCNO", kNotesPayable)
            .set("ACCGEN", "Y")
            .insert();

        // The return is dated three days after the due date. The automatic choice above asks for
        // five, which keeps its returns before kToday.
        if (returned)
            writeReturned(i, dueDay + days(3), id, amount, supplier, department, sourceId.empty(),
                          fill);
    }

    // The returned record as the window saves it: the issued cheque's values as they were when
    // copied, the returning user and date, and no value in the columns the save leaves out.
    template <typename Fill>
    void writeReturned(int i, sys_days returnDay, const std::string& id, double amount,
                       const Supplier& supplier, const Department& department, bool linked,
                       Fill& fill) {
        int k = returnedCount_++;
        // The fourth, eighth and so on are stored as 5, the others as 0, while the issued row has
        // 5 for all of them.
        fill(returned_, k % 4 == 3 ? "5" : "0");
        // Replaces the EMPLOYEE_ID that fill() has set, so these calls have to follow it.
        returned_.set("MEMO", std::string(kReturnReasons[k % kReturnReasons.size()]))
            .set("EMPLOYEE_ID", kDemoUserId)
            .set("CHG_DATE", dateText(returnDay))
            .insert();
        // Most returned cheques were booked; a few wait for their voucher.
        if (!linked || k % 5 == 4) return;
        // Numbered as the voucher-transfer program numbers them, so that it carries on after them.
        std::string month = keyInTime(returnDay, 0, 0).substr(0, 6);
        // operator[] starts a new month at 0, so the first voucher for February 2024 is
        // V2024020001.
        std::string bill = "V" + month + digits(++vouchersPerMonth_[month], 4);
        std::string remark = "退票 " + id + " " + supplier.shortName;
        // As the voucher-transfer program books them, reversing the payment: debit the ledger
        // account of the bank account (BANKSUB), credit the record's contra account.
        const char* accounts[] = {kNotesPayable, kDemoAccId1};
        for (int line = 0; line < 2; ++line) {
            voucherLines_.set("MASTERBILLID", bill)
                .set("ITEM_NO", int64_t{line + 1})
                .set("BILL_DATE", dateText(returnDay))
                .set("ACC_NO", accounts[line])
                .set("DEP_NO", department.code)
                .set("DEBIT_AMT", line == 0 ? amount : 0.0)
                .set("CREDIT_AMT", line == 1 ? amount : 0.0)
                .set("REMARK", remark)
                .set("SOURCE_ID", id)
                .set("SOURCE_FLAG", "Y")
                .insert();
        }
        // Shares MASTERBILLID with its lines. The time lies in the hour from 10:00: cheque 4000
        // gives 400 seconds, so 10:06:40.
        voucherHeaders_.set("MASTERBILLID", bill)
            .set("BILL_DATE", dateText(returnDay))
            .set("DEP_NO", department.code)
            .set("DEBIT_TOTAL", amount)
            .set("CREDIT_TOTAL", amount)
            .set("EMPLOYEE_ID", kDemoUserId)
            .set("KEYINTIME", keyInTime(returnDay, 10 * 3600 + i % 3600, 0))
            .insert();
    }

    std::vector<Supplier> suppliers_;
    int cheques_;
    int chequesToReturn_;
    std::function<void(int, int)> progress_;
    // Separate from the generator for the suppliers, so a change in their draws leaves this
    // sequence alone.
    Random random_;
    RowInserter issued_, returned_, voucherLines_, voucherHeaders_;
    int returnedCount_ = 0;
    std::unordered_map<std::string, int> vouchersPerMonth_;  // by "yyyymm"
};

// Replaces the file at that path. The steps depend on each other: create, connect, make the
// schema, fill in one transaction, commit, disconnect, and only then change the write mode.
void buildDatabase(const fs::path& file, const DemoOptions& options, DemoReport& report) {
    sql::ConnectionParams params;
    params.database = file.string();
    fs::remove(file);
    // Synchronous page writes would make a large load crawl; the finished database gets them.
    params.forcedWrites = false;
    sql::Attachment::create(params).reset();

    sql::Connection connection;
    connection.connect(params);
    data::createSchema(connection);

    sql::TransactionScope transaction(connection);
    Random random(42);
    insertDepartments(transaction);
    insertLedgerAccounts(transaction);
    insertBankAccounts(transaction);
    std::vector<Supplier> suppliers = insertSuppliers(transaction, random);
    insertFormRegister(transaction);
    report.rowsPerTable["ACC_DEPART"] = kDepartments.size();
    report.rowsPerTable["ACC_KIND"] = kLedgerAccounts.size();
    report.rowsPerTable["BANK_ACCOUNT"] = kBankAccounts.size();
    report.rowsPerTable["PROVIDER"] = static_cast<int>(suppliers.size());
    // Kept by hand: must match the rows written by insertFormRegister.
    report.rowsPerTable["SYS_FORMDATA"] = 2;
    // A temporary, so its four prepared statements are gone before the commit and the disconnect.
    ChequeWriter(transaction, std::move(suppliers), options.cheques, options.returned,
                 options.progress)
        .writeAll(report);
    transaction.commit();
    connection.disconnect();
    params.forcedWrites = true;
    sql::Attachment::storeForcedWrites(params);
}

files::PacketField packetField(const char* name, const char* type, int width) {
    files::PacketField field;
    field.name = name;
    field.type = type;
    field.width = width;
    return field;
}
files::PacketField textField(const char* name, int width) {
    return packetField(name, "string", width);
}
files::PacketField integerField(const char* name) {
    return packetField(name, "i4", 0);
}

void writeRights(const fs::path& file) {
    files::DataPacket packet;
    packet.fields.push_back(textField("Form_name", 40));
    // This order fixes the meaning of the numbers in the rows below.
    for (const char* right :
         {"S_INSERT", "S_DELETE", "S_EDIT", "S_POST", "S_BROWSE", "S_PRINT", "S_AGREE"})
        packet.fields.push_back(integerField(right));
    // The array length of 7 must match the list of rights, since the values of a row go by the
    // position of the fields.
    auto row = [&](std::string form, std::array<int64_t, 7> rights) {
        std::vector<files::PacketValue> values{std::move(form)};
        values.insert(values.end(), rights.begin(), rights.end());
        packet.rows.push_back(std::move(values));
    };
    // Every right in each window this build ships; two other windows of the suite with a
    // clerk's partial rights.
    for (const modules::DeclaredModule& module : modules::kDeclaredModules)
        row(std::string(module.window), {1, 1, 1, 1, 1, 1, 1});
    row("FormChkPay", {0, 0, 0, 0, 1, 1, 0});
    row("FormProvider", {1, 0, 1, 1, 1, 1, 0});
    files::writeDataPacket(file, packet);
}

// One row, its values in field order. kDemoAccId1 is also the account that ChequeWriter writes to
// TAR_ACCNO and credits in vouchers, so the packet and the database agree.
void writeUserData(const fs::path& file) {
    files::DataPacket packet;
    packet.fields = {textField("USER_ID", 10), textField("DEP_NO", 10), textField("ACC_LINK", 1),
                     textField("ACC_ID1", 9)};
    packet.rows.push_back({std::string(kDemoUserId), std::string(kDemoDepNo), std::string("Y"),
                           std::string(kDemoAccId1)});
    files::writeDataPacket(file, packet);
}

// Writes one section, Tavrel. The database path comes from the canonical folder, so it is absolute
// and does not depend on the working directory.
void writeConnections(const fs::path& file, const fs::path& database) {
    files::IniFile ini(file);
    // The embedded engine needs no password, so none is written.
    const std::pair<const char*, std::string> settings[] = {
        {"DriverName", "Interbase"}, {"Database", database.string()},
        {"RoleName", "RoleName"},    {"User_Name", "SYSDBA"},
        {"ServerCharSet", ""},       {"SQLDialect", "3"},
        {"BlobSize", "-1"},          {"CommitRetain", "False"},
        {"WaitOnLocks", "True"},     {"ErrorResourceFile", ""},
        {"LocaleCode", "0000"},      {"Interbase TransIsolation", "ReadCommited"},
        {"Trim Char", "False"},
    };
    for (const auto& [key, value] : settings) ini.writeString("Tavrel", key, value);
}

}  // namespace

namespace {

// The files of a program folder that a site keeps, besides its database.
constexpr const char* kSiteFiles[] = {"Power.dat", "Kelmora.dat", "Kelmora.ini",
                                      "Bill.ini",  "Search.ini",  "dbxconnections.ini"};

// Gathers the names of what it finds before throwing, so that one message lists them all. It looks
// only at the folder itself, not below it, and changes nothing.
void refuseSiteFolder(const fs::path& folder) {
    std::string held;
    auto hold = [&](const fs::path& file) {
        held += (held.empty() ? "" : "、") + file.filename().string();
    };
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        // Lower case makes OLD.FDB count too. tolower needs a value in the range of unsigned char,
        // so a negative char is converted first.
        for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
        if ((extension == ".fdb" || extension == ".gdb") && entry.is_regular_file()) hold(entry);
    }
    for (const char* name : kSiteFiles)
        if (fs::exists(folder / name)) hold(folder / name);
    if (!held.empty())
        throw Error(folder.string() + " 已有 " + held +
                    "，可能是使用中的程式資料夾，未做任何變更；確定要以示範資料取代時請加上 "
                    "--replace");
}

}  // namespace

// The order counts: options are checked before the disk is touched, the folder before anything in
// it is replaced, and the small files follow the database, whose path one of them records.
DemoReport buildDemoFolder(const DemoOptions& options) {
    // Cheque numbers hold two letters and at most eight digits.
    if (options.cheques < 0 || options.cheques > kMostCheques)
        throw Error("The number of cheques must lie between 0 and " + std::to_string(kMostCheques));
    // A negative value passes; it lets ChequeWriter choose the returned cheques itself.
    if (options.returned > options.cheques)
        throw Error("Only issued cheques can come back: at most " +
                    std::to_string(options.cheques) + " returned cheques");
    // The folder must exist before canonical(), which fails on a missing path.
    fs::create_directories(options.folder);
    fs::path folder = fs::canonical(options.folder);
    if (!options.replace) refuseSiteFolder(folder);

    DemoReport report;
    report.database = folder / kDemoDatabaseName;
    buildDatabase(report.database, options, report);

    // Removes the old file, so that no key of an earlier ini file survives, and notes the path in
    // the report; the caller gets the path back to write to. A file that is not there is no error.
    auto fresh = [&](const char* name) {
        fs::path file = folder / name;
        // A link beside the program stays: what it points at is replaced.
        fs::remove(files::writtenAt(file));
        report.files.push_back(file);
        return file;
    };
    writeRights(fresh("Power.dat"));
    writeUserData(fresh("Kelmora.dat"));
    files::IniFile(fresh("Kelmora.ini")).writeString("privite", "USERID", kDemoUserId);
    files::IniFile(fresh("Bill.ini")).writeString("FormChkPayBk", "acc_check", "1");
    writeConnections(fresh("dbxconnections.ini"), report.database);
    return report;
}

}  // namespace kel::demo
