/*
 * Checks the column definitions twice over: as declared in memory, through declaredFields and
 * table(), and as they come out in a real database made from schemaDdl(). The Schema fixture makes
 * that database once for its suite and gives each test its own connection. Rows a test commits
 * stay for the tests after it, so each uses keys of its own: X01, 9901, LC01. The written listings
 * are split by lines() and compared with both the declarations and the system tables.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/columns.h"
#include "data/declared_fields.h"
#include "data/schema.h"
#include "platform/core/error.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"
#include "support/fixtures.h"

namespace kel::data {
namespace {

using ::testing::ElementsAreArray;

// A count of 0 means that the table is known but declares no fields.
TEST(ColumnDefinitions, ClientDatasetsDeclareTheirColumnCounts) {
    struct Case {
        const char* table;
        size_t declared;
    } cases[] = {{"CHKPAYBK", 35}, {"CHKPAY", 34},    {"BANK_ACCOUNT", 17},
                 {"PROVIDER", 53}, {"ACC_DEPART", 3}, {"ACC_KIND", 4},
                 {"ACC_MAIN", 0},  {"ACC_MAST", 0},   {"SYS_FORMDATA", 0}};
    for (const Case& c : cases) EXPECT_EQ(declaredFields(c.table).size(), c.declared) << c.table;
    // As many as the cases above, so a new table also needs a row there.
    EXPECT_EQ(tables().size(), 9u);
}

// The expected names are those of CHKPAYBK in order with MEMO taken out, so a change to either
// table's declaration has to be made in both.
TEST(ColumnDefinitions, IssuedChequesShareTheReturnedChequeColumnsButMemo) {
    auto returned = declaredFields("CHKPAYBK");
    auto issued = declaredFields("CHKPAY");
    std::vector<std::string> expected;
    for (const auto& f : returned)
        if (f.name != "MEMO") expected.push_back(f.name);
    std::vector<std::string> actual;
    for (const auto& f : issued) actual.push_back(f.name);
    EXPECT_THAT(actual, ElementsAreArray(expected));
    EXPECT_EQ(table("CHKPAY").columns.size(), 35u);  // the table itself keeps MEMO
}

TEST(ColumnDefinitions, FieldsCarryTypeSizeAndFlags) {
    // The name is given in lower case on purpose: tables are found whatever the case, and so are
    // columns, as the search for accgen below shows.
    auto chkpaybk = declaredFields("chkpaybk");
    // Positions count from 0 in declared order, so ID, the seventh column, is 6. Inserting a
    // column earlier shifts this and the other fixed positions in these tests.
    const auto& id = chkpaybk[6];
    EXPECT_EQ(id.name, "ID");
    EXPECT_EQ(id.type, ColumnType::Text);
    EXPECT_EQ(id.size, 10);
    EXPECT_TRUE(id.required);
    const auto& keyInTime = chkpaybk[31];
    EXPECT_EQ(keyInTime.name, "KEYINTIME");
    EXPECT_TRUE(keyInTime.required);
    EXPECT_EQ(chkpaybk[28].name, "PRNONCE");
    EXPECT_EQ(chkpaybk[28].type, ColumnType::Integer);
    EXPECT_EQ(chkpaybk[12].name, "AMOUNT");
    EXPECT_EQ(chkpaybk[12].type, ColumnType::Float);
    EXPECT_NE(table("CHKPAYBK").find("accgen"), nullptr);
    int required = 0;
    // Each flag adds 0 or 1; the two required fields are ID and KEYINTIME.
    for (const auto& f : chkpaybk) required += f.required;
    EXPECT_EQ(required, 2);

    auto depart = declaredFields("ACC_DEPART");
    EXPECT_EQ(depart[2].name, "DEP_ENAME");
    EXPECT_EQ(depart[2].displayWidth, 50);
    EXPECT_FALSE(depart[2].visible);
    EXPECT_TRUE(depart[1].visible);

    // The expected width is 10 for a float and the size for the rest, so ACNT_ID, a text of 20, is
    // 20 wide.
    auto bank = declaredFields("BANK_ACCOUNT");
    for (const auto& f : bank)
        EXPECT_EQ(f.displayWidth, f.type == ColumnType::Float ? 10 : f.size) << f.name;
    auto provider = declaredFields("PROVIDER");
    // The declared fields stop at PAYLIST_ID, although the table goes on.
    EXPECT_EQ(provider.back().name, "PAYLIST_ID");
    EXPECT_NE(table("PROVIDER").find("PAGE_TITLE1"), nullptr);  // read by name, not declared
}

// A view titles the columns it names and leaves the rest to their names; a title of a column the
// table does not have is a fault of the view's design, named at once.
TEST(ColumnDefinitions, FieldsCarryTheTitlesTheViewGives) {
    const ColumnLabel labels[] = {{"ID", "支票號碼"}, {"MEMO", "備註"}};
    auto returned = declaredFields("CHKPAYBK", labels);
    // ID is at position 6 and MEMO at 18. EXPDATE at 0 was given no title and keeps an empty one.
    EXPECT_EQ(returned[6].label, "支票號碼");
    EXPECT_EQ(returned[18].label, "備註");
    EXPECT_EQ(returned[0].label, "");
    EXPECT_EQ(declaredFields("CHKPAYBK")[6].label, "") << "no view, no titles";
    EXPECT_EQ(declaredFields("CHKPAY", labels).size(), 34u) << "MEMO is the table's, not declared";

    // The second name ends in the digit zero instead of the letter O, a slip that is hard to see
    // in a listing, so the message has to quote the name and give the table.
    const ColumnLabel misspelt[] = {{"ID", "支票號碼"}, {"MEM0", "備註"}};
    try {
        declaredFields("CHKPAYBK", misspelt);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("'MEM0'"));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("CHKPAYBK"));
    }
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
    // Making a database is slow beside the checks, so the tests share one; they must not rely on
    // its tables being empty.
    static void SetUpTestSuite() { database_ = new test::TempDatabase(schemaDdl()); }
    static void TearDownTestSuite() {
        delete database_;
        database_ = nullptr;
    }
    // The connection belongs to the test object, so it is gone before TearDownTestSuite deletes
    // the database.
    void SetUp() override { connection_ = database_->connect(); }

    // "NAME type" of each column of the table in the database, in order.
    std::vector<std::string> columnsInDatabase(std::string_view tableName) {
        sql::Query query(*connection_);
        // Firebird pads the names in its system tables with blanks, hence the trim, and keeps
        // unquoted names in upper case, so tableName must be given in upper case. A name that
        // matches nothing gives an empty list, not an error.
        query.setSql(
            "select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$FIELD_LENGTH "
            "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = "
            "rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = :TABLE_NAME "
            "order by rf.RDB$FIELD_POSITION");
        query.bind("TABLE_NAME", std::string(tableName));
        std::vector<std::string> columns;
        for (query.open(connection_->readTransaction()); !query.eof(); query.next()) {
            // Firebird's type codes: 37 and 14 are varying and fixed text, 8 is a 32-bit integer,
            // 27 and 10 are double and single floats. Any other code becomes "other", which no
            // written line contains, so an unexpected type fails the comparison.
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

// The tables as the design writes them, one column a line: name, type, then "*" when required.
// Written out here rather than taken from the column definitions, so that a wrong size or order
// in those definitions shows.
constexpr std::string_view kReturnedCheques = R"(EXPDATE text(10)
ADVDATE text(10)
PROVIDER_ID text(10)
PROVIDER_NAME text(50)
CHKTITLE text(50)
RCVDATE text(10)
ID text(10) *
ACNT_ID text(20)
ACNT_NO text(20)
BANK_NAME text(50)
MONEY_ID text(10)
RATE float
AMOUNT float
CURRAMT float
KIND text(2)
TITLE text(1)
BACK text(1)
DRAW text(1)
MEMO text(200)
EMPLOYEE_ID text(10)
AGREE text(10)
ACCCNT text(2)
DPTNO text(4)
ACCDESC text(40)
SRCBASNO text(20)
CHK_TYPE text(10)
CHG_DATE text(10)
PRNIMMED text(1)
PRNONCE integer
ACCNO text(20)
ACCGEN text(2)
KEYINTIME text(20) *
DEP_NO text(10)
SOURCEID text(20)
TAR_ACCNO text(20))";

// Seventeen columns, with ACNT_ID alone required. The text must not end in a line break, since
// lines() would make an empty last entry of it; the same holds for the other listings.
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

// These are the 53 declared columns. The table itself has more after them, such as PAGE_TITLE1, so
// the comparison with the database covers only this leading part.
constexpr std::string_view kSuppliers = R"(PROVIDER_ID text(10) *
PROVIDER_NAME text(50)
PROVIDER_SNAME text(20)
INVO_HEAD text(50)
BUSINESS_NUM text(10)
PROVIDER_BOSS text(20)
E_MAIL text(50)
LIAISON text(20)
CON_PHONE text(20)
CON_ADD text(60)
LIAISON_B text(20)
CON_PHONEB text(20)
PROVIDER_PHONE text(20)
PROVIDER_FAX text(20)
MAIL_NUM text(5)
TAX_KIND text(10)
PROVIDER_ADD text(60)
FACTORY_ADD text(60)
FAC_PHONE text(20)
BANK_ID text(20)
BANK_NAME text(50)
BANK_TITLE text(50)
BANK_ACCID text(20)
REMARK text(200)
STATE text(10)
CR_DATE text(10)
CONTRACT_SDATE text(10)
CONTRACT_EDATE text(10)
PS_NAME text(50)
PS_ADD text(60)
PS_PHONE text(20)
PS_FAX text(20)
PROVIDER_CLASSID text(10)
PROVIDER_CLASSNAME text(20)
ORDER_FLAG text(5)
ORDER_RECNAME text(20)
ORDER_RECADD text(60)
ORDER_FAX text(20)
ACC_FLAG text(5)
ACC_RECNAME text(20)
ACC_RECADD text(60)
ACC_UPPER float
BEFORE_NOTPAY float
BEFORE_ADVPAY float
NOTPAY float
ADVPAY float
CLOSE_ACCDATE text(2)
PRICE_FLAG text(1)
CHG_DATE text(10)
CHG_USER text(10)
IDISCOUNT float
MONTHCASH_DIS float
PAYLIST_ID float)";

constexpr std::string_view kDepartments = R"(DEP_NO text(10) *
DEP_NAME text(20)
DEP_ENAME text(50))";

constexpr std::string_view kLedgerAccounts = R"(ACC_NO text(9) *
ACC_NAME text(25)
KIND_CODE text(1)
KIND_CODE_NAME text(10))";

// Splits at line breaks and keeps empty lines. For "a\nbc" the first round ends at 1 and gives
// "a"; the second starts at 2, finds no break, takes the text's size 4 as its end and gives "bc";
// start is then 5 and the loop stops. An empty text gives one empty line.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    for (size_t start = 0; start <= text.size();) {
        // min turns the npos of the last line into the text's size. Without it, end + 1 would wrap
        // around to 0 and the loop would start over.
        const size_t end = std::min(text.size(), text.find('\n', start));
        result.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// "NAME type" of each written line: what the database holds.
std::vector<std::string> namesAndTypes(const std::vector<std::string>& written) {
    std::vector<std::string> result;
    // Cuts at the second space. "ID text(10) *" has spaces at 2 and 11 and becomes "ID text(10)";
    // "MEMO text(200)" has no second space, so find gives npos and the whole line is kept.
    for (const std::string& line : written)
        result.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    return result;
}

// The declared fields in the written form.
std::vector<std::string> declaredAsWritten(std::string_view tableName) {
    std::vector<std::string> result;
    for (const dataset::FieldDef& f : declaredFields(tableName)) {
        using kel::ColumnType;
        // Any type other than text or integer is written as float.
        std::string line = f.name + " " +
                           (f.type == ColumnType::Text      ? "text(" + std::to_string(f.size) + ")"
                            : f.type == ColumnType::Integer ? "integer"
                                                            : "float");
        if (f.required) line += " *";
        result.push_back(line);
    }
    return result;
}

TEST_F(Schema, TablesHoldTheColumnsTheDesignWrites) {
    const auto returned = lines(kReturnedCheques);
    std::vector<std::string> issued = returned;
    // The space after the name keeps the match to that one column, not to others that merely begin
    // with the same letters.
    std::erase_if(issued, [](const std::string& l) { return l.starts_with("MEMO "); });
    struct Case {
        const char* table;
        std::vector<std::string> declared;  // in the order the module declares them
        std::vector<std::string> database;  // the table's columns in order, or leading ones
        bool more = false;                  // the table may have further columns
    };
    auto suppliers = namesAndTypes(lines(kSuppliers));
    // For CHKPAY the two lists differ: it declares 34 columns, but its table has all 35 of
    // CHKPAYBK, MEMO included. PROVIDER is the one table marked as having further columns.
    const Case cases[] = {
        {"CHKPAYBK", returned, namesAndTypes(returned)},
        {"CHKPAY", issued, namesAndTypes(returned)},
        {"BANK_ACCOUNT", lines(kBankAccounts), namesAndTypes(lines(kBankAccounts))},
        {"PROVIDER", lines(kSuppliers), suppliers, true},
        {"ACC_DEPART", lines(kDepartments), namesAndTypes(lines(kDepartments))},
        {"ACC_KIND", lines(kLedgerAccounts), namesAndTypes(lines(kLedgerAccounts))},
    };
    for (const Case& c : cases) {
        // Names the table in a failure, since the same two checks run for each case.
        SCOPED_TRACE(c.table);
        EXPECT_THAT(declaredAsWritten(c.table), ElementsAreArray(c.declared));
        auto inDatabase = columnsInDatabase(c.table);
        // Cuts the surplus only when there is one. A table with too few columns is compared as it
        // is, so the missing ones are reported.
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
        // Keeps the part before the first space, the bare name, because type and size do not
        // matter here.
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
    // Committed at once, so the read transaction further down sees the row.
    EXPECT_EQ(insert.execute(connection_->autocommit()), 1);
    insert.bind("DEP_NO", std::string("X02"));
    insert.bind("DEP_NAME", std::string("資訊管理部資訊管理部a"));
    // The added letter makes 21 bytes in a column of 20. With 11 characters it would fit if the
    // size counted characters, so the refusal shows that bytes are counted.
    EXPECT_THROW(insert.execute(connection_->autocommit()), Error);

    sql::Query read(*connection_);
    read.setSql("select DEP_NAME from ACC_DEPART where DEP_NO = :DEP_NO");
    read.bind("DEP_NO", std::string("X01"));
    read.open(connection_->readTransaction());
    // The text comes back as the same UTF-8 that was bound, although the column counts it in CP950
    // bytes.
    EXPECT_EQ(read.text(0), "資訊管理部資訊管理部");
}

TEST_F(Schema, LowerAndMixedCaseNamesReachTheSameTables) {
    // Firebird folds unquoted names to upper case, so acc_kind and ACC_KIND are one table. Values
    // in quotes are not folded.
    sql::executeDirect(connection_->autocommit(),
                       "insert into acc_kind (acc_no, acc_name) values ('9901', 'x')");
    sql::Query query(*connection_);
    query.setSql("select ACC_NAME from ACC_KIND where ACC_NO = '9901'");
    query.open(connection_->readTransaction());
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(query.text(0), "x");

    // Gives only ID and KEYINTIME, the two required columns; the others stay null.
    sql::executeDirect(connection_->autocommit(),
                       "insert into ChkPay (ID, KEYINTIME) values ('LC01', '2026')");
    query.setSql("select masterbillid from acc_main where source_id = 'LC01'");
    query.open(connection_->readTransaction());
    // No voucher has this source, so the result is empty; the point is that the lower-case names
    // are accepted.
    EXPECT_TRUE(query.eof());
    query.setSql("select count(*) from CHKPAY where ID = 'LC01'");
    query.open(connection_->readTransaction());
    EXPECT_EQ(query.integer(0), 1);
}

TEST_F(Schema, IdentityColumnsAreKeysAndOrderedReadsHaveIndexes) {
    // "ON" marks an ascending index on exactly that column; "PK" a primary key.
    sql::Query query(*connection_);
    // Lists the ascending indexes over a single column. The left join keeps those without a
    // constraint, for which the comparison with 'PRIMARY KEY' is not true and gives ' ON'. A null
    // index type also means ascending. Indexes over several columns are left out by the segment
    // count.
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
    // The list must match exactly, though in any order: an added single-column index fails the
    // test just as a missing one does.
    EXPECT_THAT(indexes, ::testing::UnorderedElementsAre(
                             "ACC_DEPART.DEP_NO PK", "ACC_KIND.ACC_NO PK",
                             "ACC_MAIN.MASTERBILLID ON", "ACC_MAIN.SOURCE_ID ON",
                             "ACC_MAST.MASTERBILLID PK", "BANK_ACCOUNT.ACNT_ID PK", "CHKPAY.ID PK",
                             "CHKPAY.KEYINTIME ON", "CHKPAYBK.ID PK", "CHKPAYBK.KEYINTIME ON",
                             "PROVIDER.PROVIDER_ID PK", "SYS_FORMDATA.FORM_NAME PK"));
    // The register's last rows are read first when the clerk jumps to its end.
    query.close();
    // Index type 1 is Firebird's descending order. This query does not limit the number of
    // columns, so an index over several would give one entry for each.
    query.setSql(
        "select trim(i.RDB$RELATION_NAME) || '.' || trim(s.RDB$FIELD_NAME) from RDB$INDICES i "
        "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
        "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 and i.RDB$INDEX_TYPE = 1");
    std::vector<std::string> descending;
    for (query.open(connection_->readTransaction()); !query.eof(); query.next())
        descending.push_back(query.text(0));
    // The one descending index stands beside the ascending one on the same column, because
    // Firebird reads an index in one direction only.
    EXPECT_THAT(descending, ::testing::ElementsAre("CHKPAYBK.KEYINTIME"));
}

}  // namespace
}  // namespace kel::data
