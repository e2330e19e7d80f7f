#include <gtest/gtest.h>

#include <string>

#include "platform/core/error.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/provider.h"
#include "platform/sql/connection.h"
#include "platform/sql/query.h"
#include "support/fixtures.h"

namespace kel::dataset {
namespace {

constexpr int kRows = 1000;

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
        query.open();
        return {static_cast<int>(query.integer(0)), static_cast<int>(query.integer(1))};
    }

    test::TempDatabase database;
    std::unique_ptr<sql::Connection> connection = database.connect();
    Provider provider{*connection, "select * from ITEMS order by ITEM_NO", "ITEMS"};
    ClientDataset list{"list"};
};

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
    const uint64_t version = list.rowsVersion();
    const int before = list.recordCount();
    const int added = list.fetchMore(50);
    EXPECT_EQ(added, 50);
    EXPECT_EQ(list.recordCount(), before + 50);
    EXPECT_EQ(list.recNo(), 1);
    EXPECT_EQ(list.rowsVersion(), version) << "reading on only appends";
    EXPECT_EQ(list.textAt(before + 49, 1), "N" + std::to_string(before + 50));

    list.refresh();
    EXPECT_NE(list.rowsVersion(), version);
}

TEST_F(OnDemandList, IsReadOnly) {
    EXPECT_FALSE(list.canModify());
    EXPECT_THROW(list.edit(), Error);
    EXPECT_THROW(list.append(), Error);
}

TEST_F(OnDemandList, ReadsInATransactionThatHoldsBackNoGarbageCollection) {
    ASSERT_FALSE(list.allFetched());
    const auto [open, holdingBack] = transactions();
    EXPECT_GE(open, 1);
    EXPECT_EQ(holdingBack, 0);
    list.last();
    list.close();
    EXPECT_EQ(transactions().second, 0);
}

TEST_F(OnDemandList, ALostConnectionIsAClearErrorAndKeepsTheRowsRead) {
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
    attachment.open();
    const int64_t id = attachment.integer(0);
    attachment.close();
    sql::Query end(*other);
    end.setSql("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ID");
    end.bind("ID", Value(id));
    end.execute();

    EXPECT_THROW(list.last(), Error);
    EXPECT_TRUE(list.allFetched());
    EXPECT_NO_THROW(list.close());
}

TEST_F(OnDemandList, RowFilterSkipsRefusedRows) {
    list.close();
    provider.setRowFilter([](const sql::Query& row) { return row.integer(0) % 100 == 0; });
    list.open();
    list.last();
    EXPECT_EQ(list.recordCount(), 10);
    EXPECT_EQ(list.fieldByName("ITEM_NO").asInteger(), 1000);
}

}  // namespace
}  // namespace kel::dataset
