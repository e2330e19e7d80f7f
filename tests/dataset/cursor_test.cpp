#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/provider.h"
#include "platform/sql/connection.h"
#include "platform/sql/query.h"
#include "support/fixtures.h"

namespace kel::dataset {
namespace {

// The changes of rows a dataset tells its observers: what, from which row, how many.
struct RowChanges {
    struct Heard {
        Change::Kind kind;
        int first, count;
        bool operator==(const Heard&) const = default;
    };
    explicit RowChanges(ClientDataset& dataset) : source(&dataset) {
        subscription = source.subscribe([this](DataSource&, const Change& change) {
            if (change.kind == Change::Kind::RowsReplaced ||
                change.kind == Change::Kind::RowsRead ||
                change.kind == Change::Kind::RowsInserted ||
                change.kind == Change::Kind::RowsRemoved)
                heard.push_back({change.kind, change.first, change.count});
        });
    }
    DataSource source;
    Subscription subscription;
    std::vector<Heard> heard;
};
using Heard = RowChanges::Heard;

// The SQL block in SetUp spells out 1000 itself, so the two have to be changed together.
constexpr int kRows = 1000;

// The threads of this process.
std::ptrdiff_t threadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

// A list of 1000 numbered rows read on demand.
class OnDemandList : public ::testing::Test {
protected:
    void SetUp() override {
        database.execute(
            "create table ITEMS (ITEM_NO integer not null primary key, NAME "
            "varchar(10))");
        database.execute(
            "execute block as declare i integer = 1; begin while (i <= 1000) do "
            "begin insert into ITEMS values (:i, 'N' || :i); i = i + 1; end end");
        // Provider and mode are set before open, which reads a first stretch and leaves the list
        // standing on record 1.
        list.setProvider(&provider);
        list.setFetchOnDemand(true);
        list.open();
    }

    // Active transactions of this attachment, and those of them that could hold back garbage
    // collection: any but a read-only read-committed one, which starts pre-committed.
    std::pair<int, int> transactions() {
        sql::Query query(*connection);
        query.setSql(
            "select count(*), count(nullif(MON$READ_ONLY = 1 and MON$ISOLATION_MODE in (2, 3), "
            "true)) from MON$TRANSACTIONS where MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        query.open(connection->readTransaction());
        return {static_cast<int>(query.integer(0)), static_cast<int>(query.integer(1))};
    }

    // The order of these members matters. They are built from the top down and destroyed from the
    // bottom up, so the list goes before the provider it points to, the provider before its
    // connection, and the connection before the database.
    test::TempDatabase database;
    std::unique_ptr<sql::Connection> connection = database.connect();
    Provider provider{*connection, "select * from ITEMS order by ITEM_NO", "ITEMS"};
    ClientDataset list{"list"};
};

// ITEM_NO runs from 1 without gaps and is the sort column, so in this fixture a row's number
// equals its record number. That is what lets the test compare the two directly.
TEST_F(OnDemandList, ReadsRowsAsMovesNeedThem) {
    EXPECT_FALSE(list.isEmpty());
    EXPECT_FALSE(list.allFetched());
    const int first = list.recordCount();
    EXPECT_LT(first, kRows);

    // Next past the rows read so far reads on.
    list.setRecNo(first);
    list.next();
    EXPECT_EQ(list.fieldByName("ITEM_NO").asInteger(), first + 1);
    EXPECT_FALSE(list.eof());

    // N950 lies beyond the rows read so far, so the search has to read on to find it. The search
    // for a missing name can fail only after the last row has been seen, which is why everything
    // counts as fetched afterwards while the record stays at 950.
    ASSERT_TRUE(list.locate("NAME", Value("N950")));
    EXPECT_EQ(list.recNo(), 950);
    EXPECT_FALSE(list.locate("NAME", Value("none")));
    EXPECT_EQ(list.recNo(), 950);
    EXPECT_TRUE(list.allFetched());

    list.last();
    EXPECT_EQ(list.recordCount(), kRows);
    EXPECT_EQ(list.fieldByName("ITEM_NO").asInteger(), kRows);
}

TEST_F(OnDemandList, FetchMoreAppendsWithoutMovingAndLastReadsTheRest) {
    RowChanges rows(list);
    const int before = list.recordCount();
    const int added = list.fetchMore(50);
    EXPECT_EQ(added, 50);
    EXPECT_EQ(list.recordCount(), before + 50);
    EXPECT_EQ(list.recNo(), 1);
    EXPECT_EQ(rows.heard, (std::vector<Heard>{{Change::Kind::RowsRead, before, 50}}))
        << "reading on only appends";
    EXPECT_EQ(list.textAt(before + 49, 1), "N" + std::to_string(before + 50));

    rows.heard.clear();
    list.next();  // within the rows read: nothing comes
    list.setRecNo(before + 60);
    EXPECT_EQ(rows.heard,
              (std::vector<Heard>{{Change::Kind::RowsRead, before + 50, 200}}));  // a batch
    rows.heard.clear();
    list.refresh();
    EXPECT_EQ(rows.heard.front(), (Heard{Change::Kind::RowsReplaced, 0, 0}));
}

// No order key is set in this fixture. OrderedList sets one, and its list can be modified while
// rows remain unread.
TEST_F(OnDemandList, IsReadOnly) {
    EXPECT_FALSE(list.canModify());
    EXPECT_THROW(list.edit(), Error);
    EXPECT_THROW(list.append(), Error);
}

TEST_F(OnDemandList, ReadsInATransactionThatHoldsBackNoGarbageCollection) {
    // With rows still unread the statement is still open, so the count below includes the
    // transaction it reads in.
    ASSERT_FALSE(list.allFetched());
    const auto [open, holdingBack] = transactions();
    EXPECT_GE(open, 1);
    EXPECT_EQ(holdingBack, 0);
    list.last();
    list.close();
    EXPECT_EQ(transactions().second, 0);
}

TEST_F(OnDemandList, ALostConnectionIsAClearErrorAndKeepsTheRowsRead) {
    // Standing on the last row already read needs no database access, so the failure comes from
    // next and not from setRecNo.
    const int read = list.recordCount();
    connection->disconnect();
    list.setRecNo(read);
    try {
        list.next();
        FAIL() << "reading on a closed connection succeeded";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("could not be read further"), std::string::npos)
            << error.what();
    }
    // The row the statement already stood on may have been kept; nothing after it.
    EXPECT_LE(list.recordCount(), read + 1);
    // After the failure the list counts as fully read. That keeps later moves, such as last below,
    // within the rows in memory instead of raising the error again.
    EXPECT_TRUE(list.allFetched());
    EXPECT_EQ(list.fieldByName("ITEM_NO").asInteger(), read);
    list.last();  // nothing more to read
    EXPECT_TRUE(list.eof());
    EXPECT_LE(list.recordCount(), read + 1);
}

TEST_F(OnDemandList, AnAttachmentEndedByTheServerIsAClearError) {
    auto other = database.connect();
    sql::Query attachment(*connection);
    attachment.setSql("select CURRENT_CONNECTION from RDB$DATABASE");
    attachment.open(connection->readTransaction());
    const int64_t id = attachment.integer(0);
    attachment.close();
    const auto threadsBefore = threadCount();
    sql::Query end(*other);
    end.setSql("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ID");
    end.bind("ID", Value(id));
    end.execute(other->autocommit());

    EXPECT_THROW(list.last(), Error);
    EXPECT_TRUE(list.allFetched());
    EXPECT_NO_THROW(list.close());

    // The engine ends the attachment on a thread of its own, which its shutdown at exit does not
    // wait for: the process must not exit (unloading the engine) while that thread runs.
    for (int i = 0; i < 250 && threadCount() > threadsBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(OnDemandList, RowFilterSkipsRefusedRows) {
    list.close();
    // The filter is set while the list is closed, so it sees the rows from the first one on. It
    // lets through 100, 200 and so on up to 1000, ten rows, and refused rows do not count in
    // recordCount.
    provider.setRowFilter([](const sql::Query& row) { return row.integer(0) % 100 == 0; });
    list.open();
    list.last();
    EXPECT_EQ(list.recordCount(), 10);
    EXPECT_EQ(list.fieldByName("ITEM_NO").asInteger(), 1000);
}

// 1000 rows ordered by a key that every three rows share, read on demand with that key as the
// order key: a list that reads a stretch of its rows wherever a move leads.
class OrderedList : public ::testing::Test {
protected:
    void SetUp() override {
        database.execute(
            "create table ITEMS (ITEM_NO integer not null primary key, NAME varchar(10), "
            "KEYTIME varchar(20))");
        database.execute("create asc index IX_ITEMS_KEYTIME on ITEMS (KEYTIME)");
        // The descending index serves reading backwards from the end, the ascending one reading
        // forwards.
        database.execute("create desc index IX_ITEMS_KEYTIME_DESC on ITEMS (KEYTIME)");
        // Inserted from the last number down, so that rows sharing a key come back in an order
        // of the server's, not by number.
        database.execute(
            "execute block as declare i integer = 1000; begin while (i >= 1) do "
            "begin insert into ITEMS values (:i, 'N' || :i, lpad((:i - 1) / 3, 6, '0')); "
            "i = i - 1; end end");
        provider.setOrderKey("KEYTIME");
        list.setProvider(&provider);
        list.setFetchOnDemand(true);
        list.open();
        // Shares the provider but not the on-demand mode, so it holds all 1000 rows once opened
        // and serves as the reference.
        whole.setProvider(&provider);
        whole.open();
    }

    int64_t number(const ClientDataset& dataset) {
        return dataset.fieldByName("ITEM_NO").asInteger();
    }
    // The numbers of the whole list, in its order.
    std::vector<int64_t> wholeOrder() {
        std::vector<int64_t> numbers;
        for (int row = 0; row < whole.recordCount(); ++row)
            numbers.push_back(std::get<int64_t>(whole.valueAt(row, 0)));
        return numbers;
    }
    void insertIntoDatabase(int64_t itemNo, const std::string& keyTime) {
        sql::Query insert(*connection);
        insert.setSql("insert into ITEMS values (:NO, :NAME, :KEYTIME)");
        insert.bind("NO", Value(itemNo));
        insert.bind("NAME", Value("N" + std::to_string(itemNo)));
        insert.bind("KEYTIME", Value(keyTime));
        insert.execute(connection->autocommit());
    }

    test::TempDatabase database;
    std::unique_ptr<sql::Connection> connection = database.connect();
    Provider provider{*connection, "select * from ITEMS\norder by KEYTIME", "ITEMS"};
    ClientDataset list{"list"};
    ClientDataset whole{"whole"};
};

TEST_F(OrderedList, MovesFromEitherEndMeetTheWholeListRowForRow) {
    const std::vector<int64_t> order = wholeOrder();
    ASSERT_EQ(order.size(), 1000u);

    list.last();
    EXPECT_LT(list.recordCount(), 250) << "the last rows without those before them";
    EXPECT_TRUE(list.eof());
    EXPECT_FALSE(list.bof());
    EXPECT_TRUE(list.unreadBefore());
    list.first();
    EXPECT_LT(list.recordCount(), 250) << "back to the first rows";
    std::vector<int64_t> forwards;
    // Moving onto the last row leaves eof false; the next move past it sets the flag. The loop
    // therefore includes the last row, and the backwards loop below includes the first row in the
    // same way.
    for (; !list.eof(); list.next()) forwards.push_back(number(list));
    EXPECT_EQ(forwards, order);

    // Opening again drops the rows gathered by the forward walk, so the backward walk has to read
    // its rows itself.
    list.close();
    list.open();
    list.last();
    std::vector<int64_t> backwards;
    for (; !list.bof(); list.prior()) backwards.push_back(number(list));
    EXPECT_EQ(std::vector<int64_t>(backwards.rbegin(), backwards.rend()), order);
    EXPECT_TRUE(list.allFetched());
}

TEST_F(OrderedList, LocateReadsFromWhereTheServerFindsTheValue) {
    const std::vector<int64_t> order = wholeOrder();
    const auto at = std::find(order.begin(), order.end(), 700) - order.begin();

    ASSERT_TRUE(list.locate("NAME", Value("N700")));
    EXPECT_EQ(number(list), 700);
    EXPECT_LT(list.recordCount(), 300) << "rows up to it are not read";
    list.next();
    EXPECT_EQ(number(list), order[at + 1]);
    list.prior();
    list.prior();
    EXPECT_EQ(number(list), order[at - 1]);
    EXPECT_FALSE(list.bof());

    // A value no row has, or only as the server compares text: the record stays.
    EXPECT_FALSE(list.locate("NAME", Value("none")));
    EXPECT_FALSE(list.locate("NAME", Value("N5 ")));
    EXPECT_EQ(number(list), order[at - 1]);
    // Of the rows sharing a value not read yet, the first in the list's order.
    ASSERT_TRUE(list.locate("KEYTIME", Value("000100")));
    EXPECT_EQ(number(list), order[300]);
    // A row among those read is found without reading again.
    RowChanges rows(list);
    ASSERT_TRUE(list.locate("ITEM_NO", Value(order[350])));
    EXPECT_EQ(number(list), order[350]);
    EXPECT_TRUE(rows.heard.empty());
}

// The key the row was last seen with is read from first; a key that no longer holds the row
// ends where the server finds the value, and a value no row holds leaves the record.
TEST_F(OrderedList, LocateNearAKeyFindsTheRowWhereverItIsNow) {
    const std::vector<int64_t> order = wholeOrder();
    auto keyOf = [&](int64_t item) {
        const auto at = std::find(order.begin(), order.end(), item) - order.begin();
        return whole.valueAt(static_cast<int>(at), whole.fieldByName("KEYTIME").index());
    };
    const struct {
        const char* name;
        int64_t nearItem;  // whose key is given
        int64_t found;     // 0: none
    } cases[] = {{"N700", 700, 700}, {"N700", 900, 700}, {"none", 700, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" near ") + std::to_string(c.nearItem));
        list.close();
        list.open();
        EXPECT_EQ(list.locate("NAME", Value(c.name), keyOf(c.nearItem)), c.found != 0);
        EXPECT_EQ(number(list), c.found ? c.found : order[0]);
        EXPECT_LT(list.recordCount(), 300) << "rows up to it are not read";
    }
}

TEST_F(OrderedList, RefreshReadsTheSameStretchAgainAndReadingBeforeKeepsTheRecord) {
    list.last();
    list.prior();
    const int64_t standing = number(list);
    const int rows = list.recordCount();
    insertIntoDatabase(2000, "999999");
    list.refresh();
    EXPECT_EQ(number(list), standing);
    EXPECT_EQ(list.recordCount(), rows + 1) << "the new row at the end";

    RowChanges changes(list);
    const int added = list.fetchBefore(10);
    EXPECT_GE(added, 10);
    EXPECT_EQ(changes.heard, (std::vector<Heard>{{Change::Kind::RowsRead, 0, added}}))
        << "rows read before are no reload";
    EXPECT_EQ(number(list), standing) << "the current record stays";
    EXPECT_EQ(list.recNo(), rows - 1 + added);
}

TEST_F(OrderedList, EditsWhileRowsRemainUnreadAndReadsNoPostedRowTwice) {
    ASSERT_TRUE(list.canModify());
    ASSERT_TRUE(list.unreadAfter());
    // A new row posted near the start, written to the database by the program itself, with a
    // key after every other row.
    list.next();
    list.insert();
    list.fieldByName("ITEM_NO").setAsInteger(2000);
    list.fieldByName("NAME").setAsString("new");
    list.fieldByName("KEYTIME").setAsString("999999");
    list.post();
    sql::Query insert(*connection);
    insert.setSql(
        "insert into ITEMS values (2000, 'new', '999999') returning ITEM_NO, NAME, KEYTIME");
    insert.open(connection->autocommit());
    list.acceptRecord(insert);
    insert.close();
    EXPECT_EQ(list.changeCount(), 0);

    int copies = 0, rows = 0;
    for (list.first(); !list.eof(); list.next()) {
        ++rows;
        copies += number(list) == 2000;
    }
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(rows, 1001);

    // A deletion goes to the database through the provider.
    ASSERT_TRUE(list.locate("ITEM_NO", Value(int64_t(2000))));
    list.deleteRecord();
    EXPECT_EQ(list.applyUpdates(0), 0) << test::whatOf(list.lastApplyError());
    sql::Query count(*connection);
    count.setSql("select count(*) from ITEMS where ITEM_NO = 2000");
    count.open(connection->readTransaction());
    EXPECT_EQ(count.integer(0), 0);
}

TEST_F(OrderedList, DeletingTheLastRowReadShowsTheNextRowAsAListReadWholeWould) {
    const std::vector<int64_t> order = wholeOrder();
    const int read = list.recordCount();
    list.setRecNo(read);
    list.deleteRecord();
    // The row after the deleted one was not read yet and has to be fetched. With 100 rows read,
    // record 100 is deleted and the 101st row, order[100], takes its place as record 100.
    EXPECT_EQ(number(list), order[read]);
    EXPECT_EQ(list.recNo(), read);
    EXPECT_FALSE(list.eof());
}

TEST_F(OrderedList, ChangesInTheLogKeepTheRowsAndReadOn) {
    list.edit();
    list.fieldByName("NAME").setAsString("changed");
    list.post();
    ASSERT_EQ(list.changeCount(), 1);
    list.last();
    EXPECT_EQ(list.recordCount(), 1000) << "read on rather than leaving the changed row behind";
    EXPECT_FALSE(list.unreadBefore());
    EXPECT_EQ(list.applyUpdates(0), 0) << test::whatOf(list.lastApplyError());
    list.first();
    EXPECT_EQ(list.fieldByName("NAME").asString(), "changed");
}

// Letter case, repeated blanks and line breaks in the statement make no difference. A condition or
// a second sort column does, and setOrderKey then throws.
TEST(OrderKey, OnlyAStatementOrderedByItAloneCanHaveIt) {
    test::TempDatabase database;
    auto connection = database.connect();
    Provider ordered{*connection, "SELECT *  FROM items\n ORDER BY keytime", "ITEMS"};
    EXPECT_NO_THROW(ordered.setOrderKey("KEYTIME"));
    Provider filtered{*connection, "select * from ITEMS where NAME = 'a' order by KEYTIME",
                      "ITEMS"};
    EXPECT_THROW(filtered.setOrderKey("KEYTIME"), Error);
    Provider twoKeys{*connection, "select * from ITEMS order by KEYTIME, ITEM_NO", "ITEMS"};
    EXPECT_THROW(twoKeys.setOrderKey("KEYTIME"), Error);
}

}  // namespace
}  // namespace kel::dataset
