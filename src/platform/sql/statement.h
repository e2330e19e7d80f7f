#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/sql/query.h"
#include "platform/sql/ref.h"
#include "platform/sql/status.h"
#include "platform/sql/transaction.h"

namespace kel::sql {

class Attachment;
class ClientLibrary;
class Transaction;

// A prepared statement with its messages. The input message is built from the bound values
// (text, integer, double or null for a parameter of any type; the server converts), and rebuilt
// only when a value needs another type or more room. Rows are fetched into one output buffer
// whose column offsets are computed once, so reading a value allocates nothing.
class Statement {
public:
    Statement(Attachment& attachment, Transaction& transaction, const std::string& serverText);
    // A statement that is never prepared on its own: each execution carries its text, and the
    // server prepares, runs it and returns its one row in one round trip. `row` gives the
    // columns of that row, if it returns one (the server converts its values to them).
    Statement(Attachment& attachment, std::string serverText, unsigned parameterCount,
              const std::vector<ColumnInfo>& row);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    uint64_t attachmentSerial() const { return attachmentSerial_; }
    bool unprepared() const { return !statement_; }
    unsigned parameterCount() const { return parameterCount_; }
    bool returnsRows() const { return !columns_.empty(); }

    // Whether it only reads: a prepared select that locks no rows.
    bool onlyReads() const;

    // Values are one per "?", text already in the database's bytes (CP950). A statement that
    // waited for a lock and then met an update conflict runs once more (when the attachment
    // waits on locks).
    void execute(Transaction& transaction, const std::vector<Value>& values);
    // The rows the last execution changed: a question to the server of its own.
    int64_t affectedRecords();
    // How the server will read the rows, as isql's SET PLAN shows it: a question of its own.
    std::string plan();
    // Starts the rows; fetch() then moves to each row in turn.
    void open(Transaction& transaction, const std::vector<Value>& values);
    bool fetch();  // false after the last row; the cursor is closed then
    void closeCursor() noexcept;

    const std::vector<ColumnInfo>& columns() const { return columns_; }
    bool isNull(int column) const;
    std::string_view rawText(int column) const;
    std::string text(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;
    Value value(int column) const;

private:
    struct Column {
        unsigned type;
        int scale;
        unsigned length;
        unsigned offset;
        unsigned nullOffset;
    };
    struct Slot {
        ColumnType type = ColumnType::Text;
        unsigned capacity = 0;  // bytes of a text slot
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };

    static bool slotHolds(const Slot& slot, const Value& value);
    static void widenSlot(Slot& slot, const Value& value);
    void describeOutput();
    void executeUnprepared(Transaction& transaction);
    void prepareInput(const std::vector<Value>& values);
    void fillInput(const std::vector<Value>& values);
    const Column& column(int index) const;
    std::string_view blobText(int index) const;
    std::string temporalText(const Column& c) const;

    ClientLibrary& library_;
    Ref<Firebird::IAttachment> attachment_;
    uint64_t attachmentSerial_;
    Ref<Firebird::IStatement> statement_;
    std::string unpreparedText_;  // of a statement that is never prepared on its own
    int dialect_;
    unsigned statementType_ = 0;
    unsigned parameterCount_ = 0;

    Ref<Firebird::IMessageMetadata> describedInput_;
    Ref<Firebird::IMessageMetadata> input_;
    std::vector<Slot> slots_;
    std::vector<unsigned char> inputBuffer_;

    Ref<Firebird::IMessageMetadata> output_;
    std::vector<Column> layout_;
    std::vector<ColumnInfo> columns_;
    std::vector<unsigned char> outputBuffer_;

    Ref<Firebird::IResultSet> cursor_;
    // The cursor's transaction, for reading blobs of the row: counted, so that a blob read after
    // the transaction ended is refused by the server instead of using a released interface.
    Ref<Firebird::ITransaction> cursorTransaction_;
    bool singletonPending_ = false;  // a procedure's one row, fetched by execute
    bool rowArrived_ = false;        // with the last execution of an unprepared statement
    Status fetchStatus_;             // reused: fetching must not allocate per row
    uint64_t rowNumber_ = 0;
    // Per column, the text of a long text or a date read for the row of that number.
    mutable std::vector<std::pair<uint64_t, std::string>> textCache_;
};

}  // namespace kel::sql
