/*
 * Runs statements against a temporary Firebird database and checks how values, errors, prepared
 * statements and transactions behave from bind to read. A Query takes its SQL, then its parameters
 * by name, then a transaction to open or execute in; an opened one stands on its first row, and
 * next moves on until eof. Reads go through the connection's shared read transaction, single
 * writes through autocommit, and grouped work through a TransactionScope. Several tests query the
 * server's MON$ tables, since statements kept and transactions shared can't be seen from the
 * results alone.
 */
#include "platform/sql/query.h"

#include <gtest/gtest.h>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
#include "platform/sql/status.h"
#include "platform/sql/transaction_scope.h"
#include "support/fixtures.h"

namespace kel::sql {
namespace {

// The columns cover the conversions tested: TITLE comes back padded with blanks, RATE is a scaled
// number, and NOTE is a blob that is fetched apart from its row.
constexpr const char* kSchema = R"(
create table CHEQUE (
  ID varchar(20) not null primary key,
  TITLE char(10),
  MEMO varchar(200),
  AMOUNT double precision,
  RATE numeric(9,4),
  COUNTER integer,
  NOTE blob sub_type text
);
)";

class QueryTest : public ::testing::Test {
protected:
    // Declared before the connection, so it is created first and destroyed last; the connection is
    // closed before its database goes away.
    test::TempDatabase db{kSchema};
    std::unique_ptr<Connection> connection = db.connect();

    // The names bound differ in letter case from those in the SQL, so each call also checks that
    // parameter names ignore case. A Value() stores null.
    void insert(const Value& id, const Value& title, const Value& amount) {
        Query q(*connection);
        q.setSql("insert into CHEQUE (ID, TITLE, AMOUNT) values (:ID, :TITLE, :AMOUNT)");
        q.bind("ID", id);
        q.bind("title", title);
        q.bind("Amount", amount);
        // The result is the number of rows changed, here exactly one.
        EXPECT_EQ(q.execute(connection->autocommit()), 1);
    }
};

TEST_F(QueryTest, TextTravelsAsCp950AndComesBackUntrimmed) {
    insert(std::string("A1"), std::string("退票"), 12.5);
    Query q(*connection);
    q.setSql("select TITLE, ID from CHEQUE");
    q.open(connection->readTransaction());
    ASSERT_FALSE(q.eof());
    // CHAR(10) holds 10 bytes: two CP950 characters (4 bytes) and six blanks.
    EXPECT_EQ(q.rawText(0), fromUtf8("退票") + "      ");
    EXPECT_EQ(q.text(0), "退票      ");
    EXPECT_EQ(q.text("id"), "A1");
    EXPECT_EQ(q.columns()[0].name, "TITLE");
    EXPECT_EQ(q.columns()[0].type, ColumnType::Text);
    EXPECT_EQ(q.columns()[0].size, 10);
    q.next();
    EXPECT_TRUE(q.eof());

    // The bytes stored are CP950 (two bytes a character), as the suite's other programs expect.
    q.setSql("select octet_length(trim(TITLE)) from CHEQUE where TITLE = :T");
    q.bind("T", std::string("退票"));
    q.open(connection->readTransaction());
    ASSERT_FALSE(q.eof());
    // The server drops the six blanks and counts four bytes, two for each character; in UTF-8 the
    // same text would take six.
    EXPECT_EQ(q.integer(0), 4);
}

TEST_F(QueryTest, TextCp950CannotHoldIsRefusedAtBind) {
    Query q(*connection);
    q.setSql("insert into CHEQUE (ID) values (:ID)");
    // The character has no CP950 form, and the bind itself throws: the statement is never
    // executed, so nothing is stored.
    EXPECT_THROW(q.bind("ID", Value(std::string("😀"))), Error);
}

TEST_F(QueryTest, BytesThatAreNotCp950ReadWithTheReplacementCharacter) {
    // Written by another program: "退" and a byte no CP950 character starts with.
    executeDirect(connection->autocommit(),
                  "insert into CHEQUE (ID, MEMO) values ('A1', x'B068FF')");
    const auto row = lookupFirst(connection->readTransaction(), "select ID, MEMO from CHEQUE", {});
    ASSERT_TRUE(row);
    // B068 is read as "退" and the stray FF becomes U+FFFD. One bad byte neither fails the row nor
    // harms its other columns.
    EXPECT_EQ(row->text("MEMO"), "退\uFFFD");
    EXPECT_EQ(row->text("ID"), "A1");
}

TEST_F(QueryTest, RepeatedParameterNamesAndNulls) {
    Query q(*connection);
    // :ID stands twice but is bound once, and the value goes to both places: ID becomes "B2" and
    // MEMO "B2:X".
    q.setSql("insert into CHEQUE (ID, MEMO, TITLE, COUNTER) values (:ID, :ID || ':X', :T, :N)");
    q.bind("ID", std::string("B2"));
    // Binding null counts as giving a value; leaving a parameter unbound is an error.
    q.bind("T", Value());
    q.bind("N", int64_t{7});
    q.execute(connection->autocommit());

    // The same Query takes new SQL and needs its parameters bound again for it.
    q.setSql("select MEMO, TITLE, COUNTER, AMOUNT from CHEQUE where ID = :ID or MEMO = :ID");
    q.bind("id", std::string("B2"));
    q.open(connection->readTransaction());
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.text(0), "B2:X");  // the ':X' inside the literal is not a parameter
    EXPECT_TRUE(q.isNull(1));
    // Null reads as empty text, so only isNull or value tells it from a stored empty string.
    EXPECT_EQ(q.text(1), "");
    EXPECT_EQ(q.integer(2), 7);
    EXPECT_TRUE(isNull(q.value(3)));
    EXPECT_EQ(q.value(2), Value(int64_t{7}));
}

TEST_F(QueryTest, ValuesOfEveryKindConvertToTheColumnType) {
    Query q(*connection);
    // Text into numbers, numbers into text: the server converts.
    q.setSql("insert into CHEQUE (ID, AMOUNT, RATE, COUNTER, NOTE) values (:ID, :A, :R, :C, :N)");
    q.bind("ID", int64_t{42});
    q.bind("A", std::string("1234.5"));
    // The column keeps four decimals, so 1.23456 is stored as 1.2346, the value both reads below
    // expect.
    q.bind("R", 1.23456);
    q.bind("C", 3.0);
    q.bind("N", std::string("長備註"));
    q.execute(connection->autocommit());

    q.setSql("select ID, AMOUNT, RATE, COUNTER, NOTE from CHEQUE");
    q.open(connection->readTransaction());
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.text(0), "42");
    EXPECT_DOUBLE_EQ(q.real(1), 1234.5);
    EXPECT_EQ(q.text(2), "1.2346");  // numeric(9,4) keeps its decimals
    // A scaled number comes out of value as a double, while text keeps the column's decimals.
    EXPECT_DOUBLE_EQ(std::get<double>(q.value(2)), 1.2346);
    EXPECT_EQ(q.integer(3), 3);
    EXPECT_EQ(q.text(4), "長備註");
    // A long text is text without a width.
    EXPECT_EQ(q.columns()[4].type, ColumnType::Text);
    EXPECT_EQ(q.columns()[4].size, 0);
}

TEST_F(QueryTest, MissingParametersColumnsAndRowsAreErrors) {
    Query q(*connection);
    q.setSql("select ID from CHEQUE where ID = :ID");
    // A name that isn't in the SQL is refused at the bind, before a transaction is involved.
    EXPECT_THROW(q.bind("OTHER", int64_t{1}), Error);
    try {
        // The parameter was never given a value. The open is refused with its name, and the query
        // stays usable once the value is bound below.
        q.open(connection->readTransaction());
        FAIL() << "opened without a value";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "No value for parameter 'ID'");
    }
    q.bind("ID", std::string("none"));
    q.open(connection->readTransaction());
    // Finding no row is not an error in itself; only reading a column from it is.
    EXPECT_TRUE(q.eof());
    EXPECT_THROW(q.text(0), Error);  // no current row
    try {
        // There is no current row here either, but the unknown name is what gets reported, so the
        // name is looked up first.
        q.value("NOPE");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Field 'NOPE' not found");
    }
}

TEST_F(QueryTest, ServerErrorsSurfaceWithTheirText) {
    // The key is Chinese text, so the error about its duplicate shows whether the server's message
    // is converted from CP950.
    insert(std::string("退票"), Value(), Value());
    try {
        insert(std::string("退票"), Value(), Value());
        FAIL() << "duplicate key accepted";
    } catch (const Error& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("violation of PRIMARY or UNIQUE KEY constraint"), std::string::npos)
            << text;
        // The key value the server quotes is database text, shown as UTF-8.
        EXPECT_NE(text.find("退票"), std::string::npos) << text;
    }
    Query q(*connection);
    q.setSql("select NO_SUCH_COLUMN from CHEQUE");
    try {
        // A statement the server can't prepare fails at open, not at setSql.
        q.open(connection->readTransaction());
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_COLUMN"), std::string::npos) << e.what();
    }
    // Text longer than its column is refused by the server, never cut.
    q.setSql("insert into CHEQUE (ID, TITLE) values ('E1', :T)");
    // Eleven characters for a column of ten.
    q.bind("T", std::string("12345678901"));
    EXPECT_THROW(q.execute(connection->autocommit()), Error);
}

TEST_F(QueryTest, ExecuteCountsChangedRowsAndReusesThePreparedStatement) {
    Query q(*connection);
    q.setSql("insert into CHEQUE (ID, MEMO) values (:ID, :MEMO)");
    // Growing text and changing types rebuild the input message; shrinking reuses it.
    std::vector<Value> memos = {std::string("a"), std::string(150, 'b'), Value(), std::string("c"),
                                int64_t{5}};
    for (size_t i = 0; i < memos.size(); ++i) {
        q.bind("ID", std::string("R") + std::to_string(i));
        q.bind("MEMO", memos[i]);
        q.execute(connection->autocommit());
    }
    q.setSql("update CHEQUE set COUNTER = 1 where ID starting with 'R'");
    // The five rows R0 to R4 are counted, so no execution in the loop was lost.
    EXPECT_EQ(q.execute(connection->autocommit()), 5);

    q.setSql("select MEMO from CHEQUE order by ID");
    q.open(connection->readTransaction());
    std::vector<std::string> read;
    // Null is written as "<null>" because text would give an empty string for it.
    for (; !q.eof(); q.next()) read.push_back(q.isNull(0) ? "<null>" : q.text(0));
    // ORDER BY ID returns the rows as they were inserted. The 150 letters must be whole, and the
    // "c" after them must carry nothing left over from the longer value.
    EXPECT_EQ(read, (std::vector<std::string>{"a", std::string(150, 'b'), "<null>", "c", "5"}));
}

TEST_F(QueryTest, LookupGivesTheFirstRowOrNone) {
    insert(std::string("L1"), std::string("甲"), 1.0);
    insert(std::string("L2"), std::string("乙"), 2.0);
    // Both rows have an amount above 0.5, so ORDER BY decides that L1 is the first.
    auto row =
        lookupFirst(connection->readTransaction(),
                    "select ID, AMOUNT from CHEQUE where AMOUNT > :A order by ID", {{"A", 0.5}});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->at(0), Value(std::string("L1")));
    EXPECT_EQ(row->at(1), Value(1.0));
    // By name, in any letter case, as value or as the text a query gives.
    EXPECT_EQ(row->value("amount"), Value(1.0));
    // The double 1.0 is written without decimals.
    EXPECT_EQ(row->text("AMOUNT"), "1");
    EXPECT_FALSE(row->isNull("Id"));
    EXPECT_THROW(row->text("NAME"), Error);
    // No matching row gives an empty optional instead of an error.
    EXPECT_FALSE(lookupFirst(connection->readTransaction(), "select ID from CHEQUE where ID = :ID",
                             {{"ID", std::string("none")}}));

    // Each lookup has its statement to itself: one begun inside another's use changes nothing.
    auto byId = [&](const std::string& id) {
        return lookupFirst(connection->readTransaction(),
                           "select trim(TITLE) as NAME from CHEQUE where ID = :ID", {{"ID", id}});
    };
    auto first = byId("L1");
    // Runs the same SQL text again before the first result is read; the first row must keep its
    // own values.
    auto second = byId("L2");
    EXPECT_EQ(first->text("NAME"), "甲");
    EXPECT_EQ(second->text("NAME"), "乙");
    EXPECT_EQ(execute(connection->autocommit(), "delete from CHEQUE where ID = :ID",
                      {{"ID", std::string("L1")}}),
              1);
    EXPECT_FALSE(byId("L1"));
}

// What a server charges in round trips: a statement run again is not prepared again, and reads
// outside a transaction share one read-only transaction instead of starting and committing one.
TEST_F(QueryTest, StatementsStayPreparedAndReadsShareOneReadOnlyTransaction) {
    insert(std::string("P1"), Value(), Value());
    insert(std::string("P2"), Value(), Value());
    const std::string byId = "select ID from CHEQUE where ID = :ID";
    // The server stores the text it was sent, in which :ID has become a question mark. The count
    // covers this connection's statements only.
    const std::string kept =
        "select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION and "
        "MON$SQL_TEXT = 'select ID from CHEQUE where ID = ?'";
    for (const char* id : {"P1", "P2"})
        EXPECT_EQ(
            lookupFirst(connection->readTransaction(), byId, {{"ID", std::string(id)}})->text("ID"),
            id);
    // Two lookups have run, yet one statement is there: the second reused it, and it stayed
    // prepared after both were done.
    EXPECT_EQ(lookupFirst(connection->readTransaction(), kept)->at(0), Value(int64_t{1}));

    // Two queries of one text open at once each have a statement of their own.
    Query outer(*connection), inner(*connection);
    outer.setSql("select ID from CHEQUE order by ID");
    inner.setSql("select ID from CHEQUE order by ID");
    outer.open(connection->readTransaction());
    inner.open(connection->readTransaction());
    // Only the inner query moves on. If the two shared a statement, the outer one would lose its
    // place at P1.
    inner.next();
    EXPECT_EQ(outer.text(0), "P1");
    EXPECT_EQ(inner.text(0), "P2");

    const std::string transaction =
        "select CURRENT_TRANSACTION, MON$READ_ONLY from MON$TRANSACTIONS "
        "where MON$TRANSACTION_ID = CURRENT_TRANSACTION";
    const auto read = lookupFirst(connection->readTransaction(), transaction);
    EXPECT_EQ(read->at(1), Value(int64_t{1}));
    // The same transaction number in two separate lookups shows that the read transaction was
    // kept, not started again.
    EXPECT_EQ(lookupFirst(connection->readTransaction(), transaction)->at(0), read->at(0));
    // Writes still commit on their own, and a transaction's reads see its own work.
    run(connection->autocommit(), "update CHEQUE set COUNTER = 7 where ID = 'P1'");
    // The shared transaction began before this update and still reads 7, so it sees what others
    // commit while it runs.
    EXPECT_EQ(
        lookupFirst(connection->readTransaction(), "select COUNTER from CHEQUE where ID = 'P1'")
            ->at(0),
        Value(int64_t{7}));
    TransactionScope writing(*connection);
    run(writing, "update CHEQUE set COUNTER = 8 where ID = 'P1'");
    EXPECT_EQ(lookupFirst(writing, "select COUNTER from CHEQUE where ID = 'P1'")->at(0),
              Value(int64_t{8}));
    // A TransactionScope has a read-write transaction of its own, apart from the shared read-only
    // one.
    EXPECT_EQ(lookupFirst(writing, transaction)->at(1), Value(int64_t{0}));
    // Undoes the 8 and leaves the 7, which was committed on its own before the scope began.
    writing.rollback();
    EXPECT_EQ(
        lookupFirst(connection->readTransaction(), "select COUNTER from CHEQUE where ID = 'P1'")
            ->at(0),
        Value(int64_t{7}));
}

// Unprepared, a statement gives the row a prepared one gives, with no statement kept; its work
// is the transaction's; no row is the end, and a second row or a server's refusal an error.
TEST_F(QueryTest, AnUnpreparedStatementRunsAsAPreparedOneDoes) {
    insert(std::string("U1"), std::string("ab"), 2.5);
    // Only :ID is the caller's parameter. The block's own variables are quoted after the colon, as
    // in :"KEY", and are left for the server. The suspend runs only if a row was updated, so an
    // unknown ID returns no row at all.
    const std::string block =
        "execute block (KEY varchar(20) = :ID) returns (ID varchar(20), TITLE char(10), "
        "AMOUNT double precision, COUNTER integer) as begin\n"
        "update CHEQUE set COUNTER = 3 where ID = :\"KEY\" returning ID, TITLE, AMOUNT, COUNTER\n"
        "into :\"ID\", :\"TITLE\", :\"AMOUNT\", :\"COUNTER\";\n"
        "if (row_count > 0) then suspend;\nend";
    // Without a prepare the server doesn't describe the result, so the caller states each column's
    // name, type and, for text, its width.
    const std::vector<ColumnInfo> row = {{"ID", ColumnType::Text, 20},
                                         {"TITLE", ColumnType::Text, 10},
                                         {"AMOUNT", ColumnType::Float},
                                         {"COUNTER", ColumnType::Integer}};
    TransactionScope writing(*connection);
    Query prepared(*connection), unprepared(*connection);
    prepared.setSql(block);
    prepared.bind("ID", std::string("U1"));
    // Both queries run the block in this one transaction, so the second update meets the first
    // one's work instead of waiting for it.
    prepared.open(writing);
    unprepared.setSql(block);
    unprepared.setUnprepared(row);
    unprepared.bind("ID", std::string("U1"));
    unprepared.open(writing);
    ASSERT_FALSE(unprepared.eof());
    for (int i = 0; i < 4; ++i) {
        // The prepared run is the yardstick: each column must agree both as a value and as text.
        EXPECT_EQ(unprepared.value(i), prepared.value(i)) << i;
        EXPECT_EQ(unprepared.text(i), prepared.text(i)) << i;
    }
    // CHAR(10) keeps its blanks here too: "ab" and eight of them.
    EXPECT_EQ(unprepared.text("TITLE"), "ab        ");
    unprepared.next();
    EXPECT_TRUE(unprepared.eof());
    prepared.close();

    // The declared columns stay in force for another run of the same SQL with a new value.
    unprepared.bind("ID", std::string("none"));
    unprepared.open(writing);
    EXPECT_TRUE(unprepared.eof());
    Query probe(*connection);
    // The block declares a result but never suspends, so it ends without a row though its update
    // is done. The lookup of the 9 proves that.
    probe.setSql("execute block returns (N integer) as begin update CHEQUE set COUNTER = 9; end");
    probe.setUnprepared({{"N", ColumnType::Integer}});
    probe.open(writing);
    EXPECT_TRUE(probe.eof());
    EXPECT_EQ(lookupFirst(writing, "select COUNTER from CHEQUE where ID = 'U1'")->at(0),
              Value(int64_t{9}));
    writing.rollback();
    // The rollback takes back the work of all three blocks. COUNTER is null again, as the insert
    // had left it.
    EXPECT_EQ(
        lookupFirst(connection->readTransaction(), "select COUNTER from CHEQUE where ID = 'U1'")
            ->at(0),
        Value());

    // Without a row, as a write in a transaction of its own.
    Query write(*connection);
    write.setSql("update CHEQUE set COUNTER = :N where ID = 'U1'");
    // No columns are given because an update without RETURNING gives no row; it is started with
    // run rather than open.
    write.setUnprepared();
    write.bind("N", int64_t{5});
    write.run(connection->autocommit());
    EXPECT_EQ(
        lookupFirst(connection->readTransaction(), "select COUNTER from CHEQUE where ID = 'U1'")
            ->at(0),
        Value(int64_t{5}));
    // The update just run left no statement on this connection, in contrast to the prepared lookup
    // that stays behind in the test above.
    EXPECT_EQ(lookupFirst(connection->readTransaction(),
                          "select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID = "
                          "CURRENT_CONNECTION and MON$SQL_TEXT starting with 'update CHEQUE'")
                  ->at(0),
              Value(int64_t{0}));

    // In the read transaction, as a prepared select.
    const std::string transaction =
        "select CURRENT_TRANSACTION, MON$READ_ONLY from MON$TRANSACTIONS "
        "where MON$TRANSACTION_ID = CURRENT_TRANSACTION";
    Query read(*connection);
    read.setSql(transaction);
    // The names T and R differ from the server's column names; the values are taken by position.
    read.setUnprepared({{"T", ColumnType::Integer}, {"R", ColumnType::Integer}});
    read.open(connection->readTransaction());
    EXPECT_EQ(read.value(1), Value(int64_t{1}));
    // The numbers match, so the unprepared read joined the shared read transaction instead of
    // starting another.
    EXPECT_EQ(read.value(0), lookupFirst(connection->readTransaction(), transaction)->at(0));

    // A second row in the table makes the plain select below return two, which an unprepared open
    // refuses.
    insert(std::string("U2"), Value(), Value());
    Query two(*connection);
    two.setSql("select ID from CHEQUE");
    two.setUnprepared({{"ID", ColumnType::Text, 20}});
    EXPECT_THROW(two.open(connection->readTransaction()), DatabaseError);
    two.setSql("select NOSUCH from CHEQUE");
    // The columns are declared again for the new SQL, so the only thing wrong is the unknown
    // column, which the server reports.
    two.setUnprepared({{"ID", ColumnType::Text, 20}});
    EXPECT_THROW(two.open(connection->readTransaction()), DatabaseError);
}

TEST_F(QueryTest, AQueryOutlivingItsAttachmentFailsCleanly) {
    insert(std::string("X1"), Value(), Value());
    insert(std::string("X2"), Value(), Value());
    Query q(*connection);
    q.setSql("select ID from CHEQUE");
    q.open(connection->readTransaction());
    connection->disconnect();
    // The second row was never fetched and its attachment is gone, so moving on is an error and
    // not an early end of the rows.
    EXPECT_THROW(q.next(), Error);
    // Closing has to work without the attachment, so that a query can be cleaned up after the
    // connection is lost.
    EXPECT_NO_THROW(q.close());
    // Used again, it reconnects and prepares its statement afresh.
    q.open(connection->readTransaction());
    EXPECT_FALSE(q.eof());
}

// A long text is read from the row's transaction when first asked for: once that transaction
// has ended, reading it is an error the clerk can act on, and the query opened anew reads it.
TEST_F(QueryTest, ALongTextReadAfterItsTransactionEndedIsAClearError) {
    run(connection->autocommit(), "insert into CHEQUE (ID, NOTE) values ('N1', :NOTE)",
        {{"NOTE", std::string("長備註")}});
    Query q(*connection);
    q.setSql("select NOTE from CHEQUE");
    // Commit and rollback both end the transaction the row belongs to, so both must lead to the
    // same message.
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        TransactionScope scope(*connection);
        // The open fetches the row but not its long text, which is first asked for after the scope
        // has ended.
        q.open(scope);
        commit ? scope.commit() : scope.rollback();
        try {
            q.text(0);
            ADD_FAILURE() << "read a long text of an ended transaction";
        } catch (const Error& e) {
            EXPECT_STREQ(
                e.what(),
                "這筆資料的交易已經結束，無法再讀取其中的長文字欄位；請重新查詢這筆資料。");
        }
    }
    // The failed read doesn't spoil the query: opened in the shared read transaction, which is
    // still running, it gives the text.
    q.open(connection->readTransaction());
    EXPECT_EQ(q.text(0), "長備註");
}

TEST_F(QueryTest, DateAndTimeColumnsReadAsText) {
    Query q(*connection);
    // RDB$DATABASE holds a single row, which makes it a handy source for constant expressions.
    q.setSql(
        "select cast('2024-02-29' as date), cast('13:05:09' as time), "
        "cast('2024-02-29 13:05:09.123' as timestamp), cast(null as date) from RDB$DATABASE");
    q.open(connection->readTransaction());
    EXPECT_EQ(q.text(0), "2024-02-29");
    EXPECT_EQ(q.text(1), "13:05:09");
    EXPECT_EQ(q.text(2), "2024-02-29 13:05:09.123");
    EXPECT_EQ(q.rawText(2), "2024-02-29 13:05:09.123");
    EXPECT_EQ(q.columns()[2].type, ColumnType::Text);
    // 24 characters fit a date, a blank, the time and four decimals of a second: 10 + 1 + 8 + 1 +
    // 4. The value above shows three decimals and takes 23.
    EXPECT_EQ(q.columns()[2].size, 24);
    // A null date stays null and isn't turned into text.
    EXPECT_TRUE(isNull(q.value(3)));
}

}  // namespace
}  // namespace kel::sql
