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

    // "NAME type size" of each column of the table in the database, in order.
    std::vector<std::string> columnsInDatabase(std::string_view tableName) {
        sql::Query query(*connection_);
        query.setSql(
            "select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$FIELD_LENGTH "
            "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = "
            "rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = :TABLE_NAME "
            "order by rf.RDB$FIELD_POSITION");
        query.bind("TABLE_NAME", std::string(tableName));
        std::vector<std::string> columns;
        for (query.open(); !query.eof(); query.next()) {
            std::string type = query.integer(1) == 37   ? "text"
                               : query.integer(1) == 8  ? "integer"
                               : query.integer(1) == 27 ? "float"
                                                        : "other";
            columns.push_back(query.text(0) + " " + type +
                              (type == "text" ? " " + std::to_string(query.integer(2)) : ""));
        }
        return columns;
    }

    static test::TempDatabase* database_;
    std::unique_ptr<sql::Connection> connection_;
};
test::TempDatabase* Schema::database_ = nullptr;

TEST_F(Schema, EveryTableHasItsColumnsInOrderWithTheirSizes) {
    for (const TableDef& t : tables()) {
        std::vector<std::string> expected;
        for (const ColumnDef& c : t.columns) {
            const char* type = c.type == ColumnType::Text      ? "text"
                               : c.type == ColumnType::Integer ? "integer"
                                                               : "float";
            expected.push_back(std::string(c.name) + " " + type +
                               (c.type == ColumnType::Text ? " " + std::to_string(c.size) : ""));
        }
        EXPECT_THAT(columnsInDatabase(t.name), ElementsAreArray(expected)) << t.name;
    }
}

TEST_F(Schema, TextSizesCountCp950Bytes) {
    sql::Query insert(*connection_);
    insert.setSql("insert into ACC_DEPART (DEP_NO, DEP_NAME) values (:DEP_NO, :DEP_NAME)");
    insert.bind("DEP_NO", std::string("X01"));
    insert.bind("DEP_NAME", std::string("資訊管理部資訊管理部"));  // 10 characters, 20 bytes
    EXPECT_EQ(insert.execute(), 1);
    insert.bind("DEP_NO", std::string("X02"));
    insert.bind("DEP_NAME", std::string("資訊管理部資訊管理部a"));
    EXPECT_THROW(insert.execute(), Error);

    sql::Query read(*connection_);
    read.setSql("select DEP_NAME from ACC_DEPART where DEP_NO = :DEP_NO");
    read.bind("DEP_NO", std::string("X01"));
    read.open();
    EXPECT_EQ(read.text(0), "資訊管理部資訊管理部");
}

TEST_F(Schema, LowerAndMixedCaseNamesReachTheSameTables) {
    connection_->executeDirect("insert into acc_kind (acc_no, acc_name) values ('9901', 'x')");
    sql::Query query(*connection_);
    query.setSql("select ACC_NAME from ACC_KIND where ACC_NO = '9901'");
    query.open();
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(query.text(0), "x");

    connection_->executeDirect("insert into ChkPay (ID, KEYINTIME) values ('LC01', '2026')");
    query.setSql("select masterbillid from acc_main where source_id = 'LC01'");
    query.open();
    EXPECT_TRUE(query.eof());
    query.setSql("select count(*) from CHKPAY where ID = 'LC01'");
    query.open();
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
    for (query.open(); !query.eof(); query.next()) indexes.push_back(query.text(0));
    EXPECT_THAT(indexes, ::testing::UnorderedElementsAre(
                             "ACC_DEPART.DEP_NO PK", "ACC_KIND.ACC_NO PK",
                             "ACC_MAIN.MASTERBILLID ON", "ACC_MAIN.SOURCE_ID ON",
                             "ACC_MAST.MASTERBILLID PK", "BANK_ACCOUNT.ACNT_ID PK", "CHKPAY.ID PK",
                             "CHKPAY.KEYINTIME ON", "CHKPAYBK.ID PK", "CHKPAYBK.KEYINTIME ON",
                             "PROVIDER.PROVIDER_ID PK", "SYS_FORMDATA.FORM_NAME PK"));
}

}  // namespace
}  // namespace kel::data
