#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/columns.h"
#include "data/declared_fields.h"
#include "data/schema.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"
#include "support/fixtures.h"

namespace kel::data {
namespace {

using ::testing::ElementsAreArray;

TEST(ColumnDefinitions, ClientDatasetsDeclareTheirColumnCounts) {
    struct Case {
        const char* table;
        size_t declared;
    } cases[] = {{"CHKPAYBK", 35}, {"CHKPAY", 34},    {"BANK_ACCOUNT", 17},
                 {"PROVIDER", 53}, {"ACC_DEPART", 3}, {"ACC_KIND", 4},
                 {"ACC_MAIN", 0},  {"ACC_MAST", 0},   {"SYS_FORMDATA", 0}};
    for (const Case& c : cases) EXPECT_EQ(declaredFields(c.table).size(), c.declared) << c.table;
    EXPECT_EQ(tables().size(), 9u);
}

TEST(ColumnDefinitions, IssuedChequesShareTheReturnedChequeColumnsButMemo) {
    auto returned = declaredFields("CHKPAYBK");
    auto issued = declaredFields("CHKPAY");
    std::vector<std::string> expected;
    for (const auto& f : returned)
        if (f.name != "MEMO") expected.push_back(f.name + "|" + f.label);
    std::vector<std::string> actual;
    for (const auto& f : issued) actual.push_back(f.name + "|" + f.label);
    EXPECT_THAT(actual, ElementsAreArray(expected));
    EXPECT_EQ(table("CHKPAY").columns.size(), 35u);  // the table itself keeps MEMO
}

TEST(ColumnDefinitions, FieldsCarryTypeSizeLabelAndFlags) {
    auto chkpaybk = declaredFields("chkpaybk");
    const auto& id = chkpaybk[6];
    EXPECT_EQ(id.name, "ID");
    EXPECT_EQ(id.type, dataset::FieldType::Text);
    EXPECT_EQ(id.size, 10);
    EXPECT_EQ(id.label, "支票號碼");
    EXPECT_TRUE(id.required);
    const auto& keyInTime = chkpaybk[31];
    EXPECT_EQ(keyInTime.name, "KEYINTIME");
    EXPECT_EQ(keyInTime.label, "輸入時間");
    EXPECT_TRUE(keyInTime.required);
    EXPECT_EQ(chkpaybk[28].name, "PRNONCE");
    EXPECT_EQ(chkpaybk[28].type, dataset::FieldType::Integer);
    EXPECT_EQ(chkpaybk[12].name, "AMOUNT");
    EXPECT_EQ(chkpaybk[12].type, dataset::FieldType::Float);
    EXPECT_EQ(chkpaybk[30].name, "ACCGEN");
    EXPECT_EQ(chkpaybk[30].label, "");  // shown under its name
    EXPECT_EQ(table("CHKPAYBK").find("accgen")->displayLabel(), "ACCGEN");
    int required = 0;
    for (const auto& f : chkpaybk) required += f.required;
    EXPECT_EQ(required, 2);

    auto depart = declaredFields("ACC_DEPART");
    EXPECT_EQ(depart[2].name, "DEP_ENAME");
    EXPECT_EQ(depart[2].displayWidth, 50);
    EXPECT_FALSE(depart[2].visible);
    EXPECT_TRUE(depart[1].visible);

    auto bank = declaredFields("BANK_ACCOUNT");
    for (const auto& f : bank) {
        EXPECT_EQ(f.label, "") << f.name;
        EXPECT_EQ(f.displayWidth, f.type == dataset::FieldType::Float ? 10 : f.size) << f.name;
    }
    auto provider = declaredFields("PROVIDER");
    EXPECT_EQ(provider.back().name, "PAYLIST_ID");
    EXPECT_NE(table("PROVIDER").find("PAGE_TITLE1"), nullptr);  // read by name, not declared
}

TEST(ColumnDefinitions, EveryLabelIsCp950Text) {
    for (const TableDef& t : tables())
        for (const ColumnDef& c : t.columns) EXPECT_NO_THROW(fromUtf8(c.label)) << c.name;
}

TEST(ColumnDefinitions, UnknownTableIsAnErrorNamingIt) {
    try {
        declaredFields("CHEQUES");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("CHEQUES"));
    }
}

// The schema made from the DDL text on a fresh database, shared by the tests below.
class Schema : public ::testing::Test {
protected:
    static void SetUpTestSuite() { database_ = new test::TempDatabase(schemaDdl()); }
    static void TearDownTestSuite() {
        delete database_;
        database_ = nullptr;
    }
    void SetUp() override { connection_ = database_->connect(); }

    // "NAME type" of each column of the table in the database, in order.
    std::vector<std::string> columnsInDatabase(std::string_view tableName) {
        sql::Query query(*connection_);
        query.setSql(
            "select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$FIELD_LENGTH "
            "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = "
            "rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = :TABLE_NAME "
            "order by rf.RDB$FIELD_POSITION");
        query.bind("TABLE_NAME", std::string(tableName));
        std::vector<std::string> columns;
        for (query.open(connection_->readTransaction()); !query.eof(); query.next()) {
            const int64_t type = query.integer(1);
            columns.push_back(query.text(0) + " " +
                              (type == 37 || type == 14
                                   ? "text(" + std::to_string(query.integer(2)) + ")"
                               : type == 8                ? "integer"
                               : type == 27 || type == 10 ? "float"
                                                          : "other"));
        }
        return columns;
    }

    static test::TempDatabase* database_;
    std::unique_ptr<sql::Connection> connection_;
};
test::TempDatabase* Schema::database_ = nullptr;

// The tables as the design writes them, one column a line: name, type, then "*" when required
// and the label. Written out here rather than taken from the column definitions, so that a wrong
// size, order or label in those definitions shows.
constexpr std::string_view kReturnedCheques = R"(EXPDATE text(10) 到期日期
ADVDATE text(10) 預兌日期
PROVIDER_ID text(10) 廠商代號
PROVIDER_NAME text(50) 廠商名稱
CHKTITLE text(50) 支票抬頭
RCVDATE text(10) 開票日期
ID text(10) * 支票號碼
ACNT_ID text(20) 開立帳戶
ACNT_NO text(20) 帳戶號碼
BANK_NAME text(50) 銀行名稱
MONEY_ID text(10) 幣別
RATE float 匯率
AMOUNT float 票面金額
CURRAMT float 本幣金額
KIND text(2) 支票種類
TITLE text(1) 是否抬頭
BACK text(1) 是否背書
DRAW text(1) 是否畫線
MEMO text(200) 備註
EMPLOYEE_ID text(10) 製單
AGREE text(10) 覆核
ACCCNT text(2) 產生傳票
DPTNO text(4) 會計部門
ACCDESC text(40) 科目摘要
SRCBASNO text(20) 傳票編號
CHK_TYPE text(10) 支票現況
CHG_DATE text(10) 異動日期
PRNIMMED text(1) 是否列印
PRNONCE integer 列印次數
ACCNO text(20) 會計科目
ACCGEN text(2)
KEYINTIME text(20) * 輸入時間
DEP_NO text(10) 會計部門
SOURCEID text(20) 來源單號
TAR_ACCNO text(20) 對方科目)";

constexpr std::string_view kBankAccounts = R"(ACNT_ID text(20) *
BANK_ID text(10)
BANK_NAME text(50)
ACNT_NO text(20)
ACCU_CLASS text(20)
CON_PHONE text(20)
CON_PEOPLE text(20)
BILL_RPT text(100)
INI_DATE text(10)
TRNDATE text(10)
MONEY_CLASS text(5)
BEFORE_AMT float
SAFE_AMT float
NOW_AMT float
BANKSUB text(20)
BROWSUB text(20)
NOTE text(200))";

constexpr std::string_view kSuppliers = R"(PROVIDER_ID text(10) * 廠商代號
PROVIDER_NAME text(50) 廠商名稱
PROVIDER_SNAME text(20) 公司簡稱
INVO_HEAD text(50) 發票抬頭
BUSINESS_NUM text(10) 統一編號
PROVIDER_BOSS text(20) 負責人
E_MAIL text(50) 電子信箱
LIAISON text(20) 聯絡人
CON_PHONE text(20) 聯絡電話
CON_ADD text(60) 聯絡地址
LIAISON_B text(20) 聯絡人二
CON_PHONEB text(20) 聯絡電話二
PROVIDER_PHONE text(20) 公司電話
PROVIDER_FAX text(20) 公司傳真
MAIL_NUM text(5) 郵遞區號
TAX_KIND text(10) 稅別
PROVIDER_ADD text(60) 公司地址
FACTORY_ADD text(60) 工廠地址
FAC_PHONE text(20) 工廠電話
BANK_ID text(20) 銀行代號
BANK_NAME text(50) 銀行名稱
BANK_TITLE text(50) 戶名
BANK_ACCID text(20) 帳號
REMARK text(200) 備註
STATE text(10) 停止往來
CR_DATE text(10) 建檔日期
CONTRACT_SDATE text(10) 合約起始日
CONTRACT_EDATE text(10) 合約終止日
PS_NAME text(50) 代理商
PS_ADD text(60) 代理商地址
PS_PHONE text(20) 代理商電話
PS_FAX text(20) 代理商傳真
PROVIDER_CLASSID text(10) 廠商類別
PROVIDER_CLASSNAME text(20) 類別名稱
ORDER_FLAG text(5) 訂單方式
ORDER_RECNAME text(20) 受理人員
ORDER_RECADD text(60) 受理地址
ORDER_FAX text(20) 訂購傳真
ACC_FLAG text(5) 帳款方式
ACC_RECNAME text(20) 接收人員
ACC_RECADD text(60) 寄帳地址
ACC_UPPER float 帳款額度
BEFORE_NOTPAY float 期初未付
BEFORE_ADVPAY float 期初預付
NOTPAY float 未付帳款
ADVPAY float 預付帳款
CLOSE_ACCDATE text(2) 月結帳日
PRICE_FLAG text(1) 取用價格
CHG_DATE text(10) 異動日期
CHG_USER text(10) 異動人員
IDISCOUNT float 現金折扣
MONTHCASH_DIS float
PAYLIST_ID float)";

constexpr std::string_view kDepartments = R"(DEP_NO text(10) * 部門代號
DEP_NAME text(20) 部門名稱
DEP_ENAME text(50) 英文名稱)";

constexpr std::string_view kLedgerAccounts = R"(ACC_NO text(9) * 會計科目
ACC_NAME text(25) 科目名稱
KIND_CODE text(1) 類別
KIND_CODE_NAME text(10) 類別名稱)";

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.size(), text.find('\n', start));
        result.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// "NAME type" of each written line: what the database holds.
std::vector<std::string> namesAndTypes(const std::vector<std::string>& written) {
    std::vector<std::string> result;
    for (const std::string& line : written)
        result.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    return result;
}

// The declared fields in the written form.
std::vector<std::string> declaredAsWritten(std::string_view tableName) {
    std::vector<std::string> result;
    for (const dataset::FieldDef& f : declaredFields(tableName)) {
        using dataset::FieldType;
        std::string line = f.name + " " +
                           (f.type == FieldType::Text      ? "text(" + std::to_string(f.size) + ")"
                            : f.type == FieldType::Integer ? "integer"
                                                           : "float");
        if (f.required) line += " *";
        if (!f.label.empty()) line += " " + f.label;
        result.push_back(line);
    }
    return result;
}

TEST_F(Schema, TablesHoldTheColumnsTheDesignWrites) {
    const auto returned = lines(kReturnedCheques);
    std::vector<std::string> issued = returned;
    std::erase_if(issued, [](const std::string& l) { return l.starts_with("MEMO "); });
    struct Case {
        const char* table;
        std::vector<std::string> declared;  // in the order the module declares them
        std::vector<std::string> database;  // the table's columns in order, or leading ones
        bool more = false;                  // the table may have further columns
    };
    auto suppliers = namesAndTypes(lines(kSuppliers));
    const Case cases[] = {
        {"CHKPAYBK", returned, namesAndTypes(returned)},
        {"CHKPAY", issued, namesAndTypes(returned)},
        {"BANK_ACCOUNT", lines(kBankAccounts), namesAndTypes(lines(kBankAccounts))},
        {"PROVIDER", lines(kSuppliers), suppliers, true},
        {"ACC_DEPART", lines(kDepartments), namesAndTypes(lines(kDepartments))},
        {"ACC_KIND", lines(kLedgerAccounts), namesAndTypes(lines(kLedgerAccounts))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_THAT(declaredAsWritten(c.table), ElementsAreArray(c.declared));
        auto inDatabase = columnsInDatabase(c.table);
        if (c.more && inDatabase.size() > c.database.size()) inDatabase.resize(c.database.size());
        EXPECT_THAT(inDatabase, ElementsAreArray(c.database));
    }

    // Columns read by name whose sizes the design leaves open: they need only be there.
    const std::pair<const char*, std::vector<std::string>> used[] = {
        {"PROVIDER", {"PAGE_TITLE1", "PAGE_TITLE2"}},
        {"ACC_MAIN", {"MASTERBILLID", "SOURCE_ID", "SOURCE_FLAG", "REMARK"}},
        {"ACC_MAST", {"MASTERBILLID"}},
        {"SYS_FORMDATA", {"FORM_NAME", "FORM_CAPTION", "MASTER_TABLE"}},
    };
    for (const auto& [tableName, columns] : used) {
        std::vector<std::string> names;
        for (const std::string& column : columnsInDatabase(tableName))
            names.push_back(column.substr(0, column.find(' ')));
        for (const std::string& column : columns)
            EXPECT_THAT(names, ::testing::Contains(column)) << tableName;
    }
}

TEST_F(Schema, TextSizesCountCp950Bytes) {
    sql::Query insert(*connection_);
    insert.setSql("insert into ACC_DEPART (DEP_NO, DEP_NAME) values (:DEP_NO, :DEP_NAME)");
    insert.bind("DEP_NO", std::string("X01"));
    insert.bind("DEP_NAME", std::string("資訊管理部資訊管理部"));  // 10 characters, 20 bytes
    EXPECT_EQ(insert.execute(connection_->autocommit()), 1);
    insert.bind("DEP_NO", std::string("X02"));
    insert.bind("DEP_NAME", std::string("資訊管理部資訊管理部a"));
    EXPECT_THROW(insert.execute(connection_->autocommit()), Error);

    sql::Query read(*connection_);
    read.setSql("select DEP_NAME from ACC_DEPART where DEP_NO = :DEP_NO");
    read.bind("DEP_NO", std::string("X01"));
    read.open(connection_->readTransaction());
    EXPECT_EQ(read.text(0), "資訊管理部資訊管理部");
}

TEST_F(Schema, LowerAndMixedCaseNamesReachTheSameTables) {
    sql::executeDirect(connection_->autocommit(),
                       "insert into acc_kind (acc_no, acc_name) values ('9901', 'x')");
    sql::Query query(*connection_);
    query.setSql("select ACC_NAME from ACC_KIND where ACC_NO = '9901'");
    query.open(connection_->readTransaction());
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(query.text(0), "x");

    sql::executeDirect(connection_->autocommit(),
                       "insert into ChkPay (ID, KEYINTIME) values ('LC01', '2026')");
    query.setSql("select masterbillid from acc_main where source_id = 'LC01'");
    query.open(connection_->readTransaction());
    EXPECT_TRUE(query.eof());
    query.setSql("select count(*) from CHKPAY where ID = 'LC01'");
    query.open(connection_->readTransaction());
    EXPECT_EQ(query.integer(0), 1);
}

TEST_F(Schema, IdentityColumnsAreKeysAndOrderedReadsHaveIndexes) {
    // "ON" marks an ascending index on exactly that column; "PK" a primary key.
    sql::Query query(*connection_);
    query.setSql(
        "select trim(i.RDB$RELATION_NAME) || '.' || trim(s.RDB$FIELD_NAME) || "
        "iif(c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY', ' PK', ' ON') "
        "from RDB$INDICES i join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
        "left join RDB$RELATION_CONSTRAINTS c on c.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
        "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 and coalesce(i.RDB$INDEX_TYPE, 0) = 0 "
        "and i.RDB$SEGMENT_COUNT = 1 order by 1");
    std::vector<std::string> indexes;
    for (query.open(connection_->readTransaction()); !query.eof(); query.next())
        indexes.push_back(query.text(0));
    EXPECT_THAT(indexes, ::testing::UnorderedElementsAre(
                             "ACC_DEPART.DEP_NO PK", "ACC_KIND.ACC_NO PK",
                             "ACC_MAIN.MASTERBILLID ON", "ACC_MAIN.SOURCE_ID ON",
                             "ACC_MAST.MASTERBILLID PK", "BANK_ACCOUNT.ACNT_ID PK", "CHKPAY.ID PK",
                             "CHKPAY.KEYINTIME ON", "CHKPAYBK.ID PK", "CHKPAYBK.KEYINTIME ON",
                             "PROVIDER.PROVIDER_ID PK", "SYS_FORMDATA.FORM_NAME PK"));
    // The register's last rows are read first when the clerk jumps to its end.
    query.close();
    query.setSql(
        "select trim(i.RDB$RELATION_NAME) || '.' || trim(s.RDB$FIELD_NAME) from RDB$INDICES i "
        "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
        "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 and i.RDB$INDEX_TYPE = 1");
    std::vector<std::string> descending;
    for (query.open(connection_->readTransaction()); !query.eof(); query.next())
        descending.push_back(query.text(0));
    EXPECT_THAT(descending, ::testing::ElementsAre("CHKPAYBK.KEYINTIME"));
}

}  // namespace
}  // namespace kel::data
