/*
 * Runs SQL on a Firebird server and turns the current row into program values. A statement is
 * either prepared in its constructor or keeps its text and sends it with each execution. Both take
 * the same path in: prepareInput() shapes a message to the values, fillInput() copies them into
 * its buffer, and the call passes that buffer on. On the way out, describeOutput() records column
 * offsets once, fetch() makes a row current in outputBuffer_, and the readers decode it there.
 * rowNumber_ ties cached texts to that row, so every new row must advance it.
 */
#include "platform/sql/statement.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "platform/core/codepage.h"
#include "platform/core/number_text.h"
#include "platform/sql/attachment.h"
#include "platform/sql/client_library.h"
#include "platform/sql/transaction.h"

namespace kel::sql {
namespace {

// Both the length check in prepareInput() and the clamp in widenSlot() use this limit. It also
// keeps a text's length within the two-byte prefix that fillInput() writes.
constexpr unsigned kMaxTextParameter = 32765;

// A long text (a memo) is read from its transaction when first asked for; once that has ended
// the clerk's way out is to read the record again.
constexpr const char* kTransactionEnded =
    "這筆資料的交易已經結束，無法再讀取其中的長文字欄位；請重新查詢這筆資料。";

// Copies the bytes out because a column's offset in the byte buffer need not suit a direct typed
// access. T must have exactly the width the server stored, such as int16_t for SQL_SHORT.
template <typename T>
T readAt(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void writeAt(unsigned char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Exact up to an exponent of 18, the largest power of ten an int64_t holds. Zero gives 1.
int64_t powerOfTen(int exponent) {
    int64_t p = 1;
    for (int i = 0; i < exponent; ++i) p *= 10;
    return p;
}

// A column's type and width as the program reads it: a scaled number is a real number, dates and
// times are their text ("2024-02-29 13:05:09.123"), and a long text has no width.
std::pair<ColumnType, int> readAs(unsigned type, int scale, unsigned length) {
    switch (type) {
        case SQL_TEXT:
        case SQL_VARYING:
            return {ColumnType::Text, static_cast<int>(length)};
        case SQL_NULL:
            return {ColumnType::Text, 0};
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
        case SQL_BOOLEAN:
            // Scale is the negated count of decimals: a stored 1234 with scale -2 means 12.34, so
            // the column is reported as Float although its bytes are an integer.
            return {scale < 0 ? ColumnType::Float : ColumnType::Integer, 0};
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return {ColumnType::Float, 0};
        case SQL_TYPE_DATE:
            return {ColumnType::Text, 10};
        case SQL_TYPE_TIME:
            return {ColumnType::Text, 13};
        case SQL_TIMESTAMP:
            return {ColumnType::Text, 24};
        // Long texts land here, and so does a type the readers do not know; the latter is refused
        // only when a non-null value is read.
        default:
            return {ColumnType::Text, 0};
    }
}

// An unprepared statement keeps type 0, which matches neither, so it takes the execute path
// instead of opening a cursor.
bool isSelect(unsigned statementType) {
    return statementType == isc_info_sql_stmt_select ||
           statementType == isc_info_sql_stmt_select_for_upd;
}

// Strips blanks and tabs only. The result points into the caller's storage and lives no longer
// than that does.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Gives the fewest digits that read back as the same double, with a point whatever the locale. The
// longest such text fits easily in the buffer.
std::string shortestText(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A scaled integer (NUMERIC/DECIMAL) as exact decimal text.
std::string scaledText(int64_t value, int scale) {
    bool negative = value < 0;
    // Via unsigned so that the smallest int64 has a magnitude.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    size_t decimals = static_cast<size_t>(-scale);
    // Pads so that a digit stands before the point: -5 with scale -2 has the digits "5", becomes
    // "005", then "0.05", and ends as "-0.05".
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, 1, '.');
    return negative ? "-" + digits : digits;
}

}  // namespace

Statement::Statement(Attachment& attachment, Transaction& transaction,
                     const std::string& serverText)
    : library_(attachment.library()),
      attachment_(attachment.handle()),
      attachmentSerial_(attachment.serial()),
      dialect_(attachment.dialect()),
      fetchStatus_(attachment.library()) {
    Status status(library_);
    // The prefetch flag has the descriptions of parameters and columns sent along with the
    // prepare, so asking for them below need not cost a round trip each.
    statement_ = Ref(attachment_->prepare(
        status.get(), transaction.handle().get(), serverText.size(), serverText.c_str(),
        attachment.dialect(), Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    status.check();
    statementType_ = statement_->getType(status.get());
    describedInput_ = Ref(statement_->getInputMetadata(status.get()));
    status.check();
    parameterCount_ = describedInput_->getCount(status.get());
    status.check();

    output_ = Ref(statement_->getOutputMetadata(status.get()));
    status.check();
    describeOutput();
}

// Nothing is sent to the server here. The output message is built from the caller's columns,
// because without a prepare there is no server description to lay it out from.
Statement::Statement(Attachment& attachment, std::string serverText, unsigned parameterCount,
                     const std::vector<ColumnInfo>& row)
    : library_(attachment.library()),
      attachment_(attachment.handle()),
      attachmentSerial_(attachment.serial()),
      unpreparedText_(std::move(serverText)),
      dialect_(attachment.dialect()),
      parameterCount_(parameterCount),
      fetchStatus_(attachment.library()) {
    Status status(library_);
    Ref builder(library_.master()->getMetadataBuilder(status.get(), row.size()));
    status.check();
    for (unsigned i = 0; i < row.size(); ++i) {
        const ColumnInfo& column = row[i];
        auto set = [&](unsigned type, unsigned length) {
            // The lowest bit of a type marks the column as nullable, which lets the server deliver
            // a null in it. describeOutput() strips the bit again.
            builder->setType(status.get(), i, type | 1u);
            builder->setLength(status.get(), i, length);
        };
        switch (column.type) {
            case ColumnType::Text:
                // A long text's contents would need a transaction after the row came.
                if (column.size <= 0)
                    throw Error("An unprepared statement cannot return a long text");
                set(SQL_VARYING, static_cast<unsigned>(column.size));
                break;
            case ColumnType::Integer:
                set(SQL_INT64, sizeof(int64_t));
                break;
            case ColumnType::Float:
                set(SQL_DOUBLE, sizeof(double));
                break;
        }
        builder->setSubType(status.get(), i, 0);
        builder->setScale(status.get(), i, 0);
        builder->setCharSet(status.get(), i, 0);
    }
    status.check();
    output_ = Ref(builder->getMetadata(status.get()));
    status.check();
    describeOutput();
    // The builder was given no aliases, so the names come from the caller's row. describeOutput()
    // must run first, as it creates the entries.
    for (size_t i = 0; i < row.size(); ++i) columns_[i].name = row[i].name;
}

// The output message's layout and the columns as the caller sees them.
void Statement::describeOutput() {
    Status status(library_);
    unsigned count = output_->getCount(status.get());
    for (unsigned i = 0; i < count; ++i) {
        Column c;
        // Without the nullable bit, the type compares equal to the plain SQL_ constants in the
        // readers' switches.
        c.type = output_->getType(status.get(), i) & ~1u;
        c.scale = output_->getScale(status.get(), i);
        c.length = output_->getLength(status.get(), i);
        c.offset = output_->getOffset(status.get(), i);
        c.nullOffset = output_->getNullOffset(status.get(), i);
        ColumnInfo info;
        const char* alias = output_->getAlias(status.get(), i);
        info.name = alias ? alias : "";
        std::tie(info.type, info.size) = readAs(c.type, c.scale, c.length);
        info.nullable = output_->isNullable(status.get(), i);
        // One check covers all the questions about this column, and it comes before the pushes so
        // that layout_ and columns_ stay the same length.
        status.check();
        layout_.push_back(c);
        columns_.push_back(std::move(info));
    }
    outputBuffer_.assign(output_->getMessageLength(status.get()), 0);
    status.check();
    // Row number 0 marks an empty entry. fetch() raises rowNumber_ to at least 1 before it reports
    // a row, so an unused entry cannot match a fetched one.
    textCache_.assign(count, {0, {}});
}

Statement::~Statement() {
    // The cursor goes first because it belongs to the statement freed below. The status is not
    // checked in either step, so a failure to close or free is not reported.
    closeCursor();
    if (!statement_) return;
    Status status(library_);
    statement_.end([](auto* statement, auto* s) { statement->free(s); }, status.get());
}

// Whether an input slot of the current message can carry the value as it is.
bool Statement::slotHolds(const Slot& slot, const Value& v) {
    if (auto* text = std::get_if<std::string>(&v))
        return slot.type == ColumnType::Text && slot.capacity >= text->size();
    if (std::holds_alternative<int64_t>(v)) return slot.type == ColumnType::Integer;
    if (std::holds_alternative<double>(v)) return slot.type == ColumnType::Float;
    return true;  // a null fits any type
}

// Makes a slot able to carry the value; text room grows in powers of two so that a column of
// varying lengths settles after a few rows.
void Statement::widenSlot(Slot& slot, const Value& v) {
    if (auto* text = std::get_if<std::string>(&v)) {
        // A text slot keeps its room for shorter values, so it does not shrink while it stays a
        // text slot.
        if (slot.type == ColumnType::Text && slot.capacity >= text->size()) return;
        unsigned capacity = 16;
        while (capacity < text->size()) capacity *= 2;
        slot.type = ColumnType::Text;
        // Twenty bytes get a slot of 32, and a later 30 fit without a rebuild. For 20000 bytes the
        // doubling reaches 32768, which is cut to 32765; prepareInput() has already refused
        // anything longer.
        slot.capacity = std::min(capacity, kMaxTextParameter);
    } else if (std::holds_alternative<int64_t>(v)) {
        slot.type = ColumnType::Integer;
    } else if (std::holds_alternative<double>(v)) {
        slot.type = ColumnType::Float;
    } else if (slot.type == ColumnType::Text && slot.capacity == 0) {
        slot.capacity = 16;  // a null needs a type too; any will do
    }
}

// Makes the input message able to carry these values and leaves it alone when it already can. It
// writes no values; fillInput() must follow with the same list.
void Statement::prepareInput(const std::vector<Value>& values) {
    if (values.size() != parameterCount_) throw Error("Wrong number of parameter values");
    if (parameterCount_ == 0) return;

    for (const Value& v : values) {
        auto* text = std::get_if<std::string>(&v);
        if (text && text->size() > kMaxTextParameter)
            throw Error(format("Text parameter too long (%s bytes)", std::to_string(text->size())));
    }
    // Without a message slots_ is still empty, so starting from false also keeps the loop from
    // indexing it.
    bool fits = static_cast<bool>(input_);
    for (unsigned i = 0; fits && i < parameterCount_; ++i) fits = slotHolds(slots_[i], values[i]);
    if (fits) return;

    // The changes are made on a copy. If the builder fails, slots_ still describes the message and
    // buffer in use.
    std::vector<Slot> wanted = slots_.empty() ? std::vector<Slot>(parameterCount_) : slots_;
    for (unsigned i = 0; i < parameterCount_; ++i) widenSlot(wanted[i], values[i]);

    Status status(library_);
    // A prepared statement starts from the server's own description of its parameters. An
    // unprepared one has none and starts from a blank message of the right count.
    Ref builder(describedInput_
                    ? describedInput_->getBuilder(status.get())
                    : library_.master()->getMetadataBuilder(status.get(), parameterCount_));
    status.check();
    for (unsigned i = 0; i < parameterCount_; ++i) {
        const Slot& slot = wanted[i];
        switch (slot.type) {
            case ColumnType::Text:
                builder->setType(status.get(), i, SQL_VARYING);
                builder->setLength(status.get(), i, slot.capacity);
                break;
            case ColumnType::Integer:
                builder->setType(status.get(), i, SQL_INT64);
                builder->setLength(status.get(), i, sizeof(int64_t));
                break;
            case ColumnType::Float:
                builder->setType(status.get(), i, SQL_DOUBLE);
                builder->setLength(status.get(), i, sizeof(double));
                break;
        }
        // A described parameter may carry a scale or subtype of its own. Left in place, a scale of
        // -2 would make the integer 5 mean 0.05.
        builder->setSubType(status.get(), i, 0);
        builder->setScale(status.get(), i, 0);
        builder->setCharSet(status.get(), i, 0);  // NONE: the bytes go through unchanged
    }
    status.check();
    Ref built(builder->getMetadata(status.get()));
    status.check();

    for (unsigned i = 0; i < parameterCount_; ++i) {
        // Offsets are known only from the finished metadata, since they depend on the types and
        // lengths of the other slots too.
        wanted[i].offset = built->getOffset(status.get(), i);
        wanted[i].nullOffset = built->getNullOffset(status.get(), i);
    }
    unsigned length = built->getMessageLength(status.get());
    status.check();
    // Message, slots and buffer belong together and are replaced together; offsets from one
    // message are meaningless in the buffer of another.
    input_ = std::move(built);
    slots_ = std::move(wanted);
    inputBuffer_.assign(length, 0);
}

// Relies on prepareInput() having accepted these same values: the copies below check neither type
// nor room.
void Statement::fillInput(const std::vector<Value>& values) {
    for (unsigned i = 0; i < parameterCount_; ++i) {
        const Slot& slot = slots_[i];
        unsigned char* at = inputBuffer_.data() + slot.offset;
        const Value& v = values[i];
        // The indicator is two bytes wide, so short is spelled out; the deduced int would write
        // over the bytes after it. For a null only this flag counts, and old data may stay in the
        // slot.
        writeAt<short>(inputBuffer_.data() + slot.nullOffset, kel::isNull(v) ? -1 : 0);
        if (auto* text = std::get_if<std::string>(&v)) {
            // A varying text is a two-byte length followed by its bytes, with no terminator.
            writeAt<uint16_t>(at, static_cast<uint16_t>(text->size()));
            std::memcpy(at + sizeof(uint16_t), text->data(), text->size());
        } else if (auto* integer = std::get_if<int64_t>(&v)) {
            writeAt(at, *integer);
        } else if (auto* real = std::get_if<double>(&v)) {
            writeAt(at, *real);
        }
    }
}

// A select for update has a type of its own and so does not count, nor does an unprepared
// statement, whose type stays 0.
bool Statement::onlyReads() const {
    return statementType_ == isc_info_sql_stmt_select;
}

void Statement::executeUnprepared(Transaction& transaction) {
    Status status(library_);
    // A text length of 0 tells the client library that the text ends at its null character.
    attachment_->execute(
        status.get(), transaction.handle().get(), 0, unpreparedText_.c_str(), dialect_,
        parameterCount_ ? input_.get() : nullptr, parameterCount_ ? inputBuffer_.data() : nullptr,
        returnsRows() ? output_.get() : nullptr, returnsRows() ? outputBuffer_.data() : nullptr);
    // Cleared before the outcome is looked at, so that a failure cannot leave the previous
    // execution's row marked as arrived.
    rowArrived_ = false;
    if (status.failed()) {
        DatabaseError failure = status.error();
        // A statement with no row to give ends so: as a fetch after the end.
        if (returnsRows() && failure.hasCode(isc_stream_eof)) return;
        throw failure;
    }
    // open() reads this to decide whether fetch() has a row to hand out.
    rowArrived_ = returnsRows();
}

void Statement::execute(Transaction& transaction, const std::vector<Value>& values) {
    if (isSelect(statementType_)) {
        open(transaction, values);
        // Run this way a select gives its caller no rows: the cursor is opened, which reports any
        // error in doing so, and is closed unread.
        closeCursor();
        return;
    }
    prepareInput(values);
    fillInput(values);
    // The input is filled once, outside the lambda, so a repeated run sends the same values. Each
    // run gets a fresh status, and a failure must leave the lambda as an exception to be seen as
    // one.
    runRetryingAfterLockWait(transaction.waitsOnLocks(), transaction.lockWaitDeadline(), [&] {
        if (unprepared()) return executeUnprepared(transaction);
        Status status(library_);
        statement_->execute(status.get(), transaction.handle().get(),
                            parameterCount_ ? input_.get() : nullptr,
                            parameterCount_ ? inputBuffer_.data() : nullptr,
                            returnsRows() ? output_.get() : nullptr,
                            returnsRows() ? outputBuffer_.data() : nullptr);
        status.check();
    });
}

int64_t Statement::affectedRecords() {
    // A select is answered here without asking the server.
    if (isSelect(statementType_)) return 0;
    if (unprepared()) throw Error("The rows an unprepared statement changed are not counted");
    Status status(library_);
    auto affected = statement_->getAffectedRecords(status.get());
    status.check();
    return static_cast<int64_t>(affected);
}

std::string Statement::plan() {
    if (unprepared()) throw Error("An unprepared statement has no plan");
    Status status(library_);
    // False asks for the short form of the plan. The library may hand back null, which becomes an
    // empty text.
    const char* plan = statement_->getPlan(status.get(), false);
    status.check();
    return plan ? plan : "";
}

// Handles both kinds of statement so that callers can loop on fetch() either way. It and execute()
// call each other, but both decide by isSelect(), so the call goes only one level deep.
void Statement::open(Transaction& transaction, const std::vector<Value>& values) {
    closeCursor();
    if (!isSelect(statementType_)) {
        // A procedure or a statement with RETURNING gives its one row at execution.
        execute(transaction, values);
        // A prepared statement that returned without an error is taken to have given its row,
        // while an unprepared one may have ended with none, which rowArrived_ tells.
        singletonPending_ = unprepared() ? rowArrived_ : returnsRows();
        return;
    }
    prepareInput(values);
    fillInput(values);
    Status status(library_);
    cursor_ = Ref(statement_->openCursor(
        status.get(), transaction.handle().get(), parameterCount_ ? input_.get() : nullptr,
        parameterCount_ ? inputBuffer_.data() : nullptr, output_.get(), 0));
    status.check();
    // Kept only once the cursor is really open; blobText() opens the row's long texts in this
    // transaction.
    cursorTransaction_ = transaction.handle();
}

bool Statement::fetch() {
    if (singletonPending_) {
        // The row already lies in outputBuffer_ from the execution, so it is only counted. The
        // next call finds no cursor and returns false.
        singletonPending_ = false;
        ++rowNumber_;
        return true;
    }
    if (!cursor_) return false;
    int result = cursor_->fetchNext(fetchStatus_.get(), outputBuffer_.data());
    if (result == Firebird::IStatus::RESULT_OK) {
        ++rowNumber_;
        return true;
    }
    if (result == Firebird::IStatus::RESULT_NO_DATA) {
        // Closing at once makes further calls return false without asking the server again.
        closeCursor();
        return false;
    }
    // The error is copied out before the clear, because fetchStatus_ serves every fetch and must
    // not carry this failure into the next cursor.
    DatabaseError failure = fetchStatus_.error();
    fetchStatus_.clear();
    closeCursor();
    throw failure;
}

// Can be called at any time, also twice or with nothing open. rowNumber_ is left as it is, so
// numbers do not repeat across cursors and an old cached text cannot pass for a new row's.
void Statement::closeCursor() noexcept {
    singletonPending_ = false;
    cursorTransaction_.reset();
    if (!cursor_) return;
    Status status(library_);
    cursor_.end([](auto* cursor, auto* s) { cursor->close(s); }, status.get());
    cursor_.reset();  // a cursor of a broken connection cannot close
}

// The range check for the readers. Those that index columns_ or textCache_ directly rely on having
// come through here first.
const Statement::Column& Statement::column(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= layout_.size())
        throw Error(format("Column index %s out of range", std::to_string(index)));
    return layout_[index];
}

// Any nonzero indicator counts as null. The index is checked on the way, through column().
bool Statement::isNull(int index) const {
    return readAt<short>(outputBuffer_.data() + column(index).nullOffset) != 0;
}

// Gives the database's own bytes without conversion. The view points into outputBuffer_ or
// textCache_, so it must be used or copied before the next row is fetched.
std::string_view Statement::rawText(int index) const {
    const Column& c = column(index);
    if (isNull(index)) return {};
    const auto* at = outputBuffer_.data() + c.offset;
    switch (c.type) {
        case SQL_TEXT:
            // A fixed-width text comes at its full declared length, trailing blanks included.
            return {reinterpret_cast<const char*>(at), c.length};
        case SQL_VARYING: {
            // The length prefix is held to the column's declared length, so the view cannot run
            // past the column.
            auto length = std::min<unsigned>(readAt<uint16_t>(at), c.length);
            return {reinterpret_cast<const char*>(at + sizeof(uint16_t)), length};
        }
        case SQL_BLOB:
            return blobText(index);
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP: {
            // Read as text, as every column that is not a number.
            auto& cached = textCache_[index];
            // The view returned needs storage that outlives this call, which the cache entry gives
            // until the same column is read for another row.
            if (cached.first != rowNumber_) cached = {rowNumber_, temporalText(c)};
            return cached.second;
        }
        default:
            throw Error(format("Field '%s' is not a text field", columns_[index].name));
    }
}

// The row holds only the id of a long text; its contents are fetched on the first reading and kept
// for that row. The caller has already checked the index and the null flag.
std::string_view Statement::blobText(int index) const {
    auto& cached = textCache_[index];
    // This comes before the transaction check, so a text already read stays available for its row
    // after the cursor has closed.
    if (cached.first == rowNumber_) return cached.second;
    if (!cursorTransaction_) throw Error("Blob is not available after the row was read");
    ISC_QUAD id = readAt<ISC_QUAD>(outputBuffer_.data() + layout_[index].offset);
    Status status(library_);
    Ref blob(attachment_->openBlob(status.get(), cursorTransaction_.get(), &id, 0, nullptr));
    if (status.failed()) {
        DatabaseError failure = status.error();
        if (failure.hasCode(isc_bad_trans_handle)) throw Error(kTransactionEnded);
        throw failure;
    }
    std::string content;
    char segment[16384];
    for (;;) {
        unsigned length = 0;
        int result = blob->getSegment(status.get(), sizeof segment, segment, &length);
        // RESULT_SEGMENT means the segment was longer than the buffer and the rest comes with the
        // next call, so the bytes are good in both cases. The end of the data and an error both
        // leave the loop.
        if (result == Firebird::IStatus::RESULT_OK || result == Firebird::IStatus::RESULT_SEGMENT) {
            content.append(segment, length);
            continue;
        }
        break;
    }
    // Tells an error from the normal end. Throwing before the cache is written keeps a partial
    // text from being served later.
    status.check();
    blob.end([](auto* opened, auto* s) { opened->close(s); }, status.get());
    cached = {rowNumber_, std::move(content)};
    return cached.second;
}

std::string Statement::temporalText(const Column& c) const {
    const auto* at = outputBuffer_.data() + c.offset;
    char buffer[40];
    unsigned year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, fractions = 0;
    auto* util = library_.util();
    switch (c.type) {
        case SQL_TYPE_DATE:
            util->decodeDate(readAt<ISC_DATE>(at), &year, &month, &day);
            std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", year, month, day);
            return buffer;
        case SQL_TYPE_TIME:
            util->decodeTime(readAt<ISC_TIME>(at), &hours, &minutes, &seconds, &fractions);
            std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", hours, minutes, seconds);
            break;
        // Only timestamps get here, since the callers pass just the three date and time types.
        default: {
            auto stamp = readAt<ISC_TIMESTAMP>(at);
            util->decodeDate(stamp.timestamp_date, &year, &month, &day);
            util->decodeTime(stamp.timestamp_time, &hours, &minutes, &seconds, &fractions);
            std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day,
                          hours, minutes, seconds);
        }
    }
    std::string text = buffer;
    // Fractions are in 1/10000 s; milliseconds are shown only when there are any.
    if (fractions / 10 != 0) {
        // A fraction of 1234 gives ".123" and 50 gives ".005"; one of 5 is below a millisecond and
        // adds nothing.
        std::snprintf(buffer, sizeof buffer, ".%03u", fractions / 10);
        text += buffer;
    }
    return text;
}

// A null reads as 0, so callers that must tell the two apart ask isNull(). Texts are parsed, and
// one that is not a whole number is an error rather than 0.
int64_t Statement::integer(int index) const {
    const Column& c = column(index);
    if (isNull(index)) return 0;
    const auto* at = outputBuffer_.data() + c.offset;
    int64_t raw;
    switch (c.type) {
        case SQL_SHORT:
            raw = readAt<int16_t>(at);
            break;
        case SQL_LONG:
            raw = readAt<int32_t>(at);
            break;
        case SQL_INT64:
            raw = readAt<int64_t>(at);
            break;
        case SQL_BOOLEAN:
            return readAt<unsigned char>(at) ? 1 : 0;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double real = c.type == SQL_FLOAT ? readAt<float>(at) : readAt<double>(at);
            // Written as a negated comparison so that NaN, for which every comparison is false, is
            // refused too. The bound lies just under the int64_t limit, beyond which llround() has
            // no defined result.
            if (!(std::fabs(real) < 9.2e18))
                throw Error(format("'%s' is not a valid integer value", shortestText(real)));
            return std::llround(real);
        }
        case SQL_TEXT:
        case SQL_VARYING:
        case SQL_BLOB: {
            auto text = trimmed(rawText(index));
            if (auto parsed = wholeNumber<int64_t>(text)) return *parsed;
            throw Error(format("'%s' is not a valid integer value", toUtf8Replacing(text)));
        }
        default:
            throw Error(format("Field '%s' is not a number", columns_[index].name));
    }
    if (c.scale >= 0) return raw;
    // Rounded half away from zero, as a scaled value shown as an integer is.
    int64_t divisor = powerOfTen(-c.scale);
    // With scale -2, 250 gives quotient 2 and remainder 50; twice 50 reaches 100, so the result is
    // 3. For -250 the remainder is -50 and the result -3, while 249 stays 2.
    int64_t quotient = raw / divisor, remainder = raw % divisor;
    if (remainder * 2 >= divisor) ++quotient;
    if (remainder * 2 <= -divisor) --quotient;
    return quotient;
}

double Statement::real(int index) const {
    const Column& c = column(index);
    if (isNull(index)) return 0;
    const auto* at = outputBuffer_.data() + c.offset;
    switch (c.type) {
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return readAt<double>(at);
        case SQL_FLOAT:
            return readAt<float>(at);
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            double raw = c.type == SQL_SHORT  ? readAt<int16_t>(at)
                         : c.type == SQL_LONG ? readAt<int32_t>(at)
                                              : static_cast<double>(readAt<int64_t>(at));
            // The division yields the nearest double, so a scaled value may lose exactness here;
            // text() keeps every digit.
            return c.scale < 0 ? raw / static_cast<double>(powerOfTen(-c.scale)) : raw;
        }
        case SQL_BOOLEAN:
            return readAt<unsigned char>(at) ? 1 : 0;
        case SQL_TEXT:
        case SQL_VARYING:
        case SQL_BLOB: {
            auto text = trimmed(rawText(index));
            if (auto parsed = wholeNumber<double>(text)) return *parsed;
            throw Error(format("'%s' is not a valid floating point value", toUtf8Replacing(text)));
        }
        default:
            throw Error(format("Field '%s' is not a number", columns_[index].name));
    }
}

// The result is UTF-8, unlike rawText(). A null gives an empty text, the same as an empty column
// does.
std::string Statement::text(int index) const {
    const Column& c = column(index);
    if (isNull(index)) return {};
    const auto* at = outputBuffer_.data() + c.offset;
    switch (c.type) {
        case SQL_TEXT:
        case SQL_VARYING:
        case SQL_BLOB:
            // Bytes that do not convert are replaced instead of failing the whole read.
            return toUtf8Replacing(rawText(index));
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            int64_t raw = c.type == SQL_SHORT  ? readAt<int16_t>(at)
                          : c.type == SQL_LONG ? readAt<int32_t>(at)
                                               : readAt<int64_t>(at);
            return c.scale < 0 ? scaledText(raw, c.scale) : std::to_string(raw);
        }
        case SQL_FLOAT:
            return shortestText(readAt<float>(at));
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return shortestText(readAt<double>(at));
        case SQL_BOOLEAN:
            return readAt<unsigned char>(at) ? "True" : "False";
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP:
            return temporalText(c);
        default:
            throw Error(
                format("Field '%s' has a type this program cannot read", columns_[index].name));
    }
}

// Follows the type announced in columns(), so a scaled number comes as a double and a boolean as
// the integer 1 or 0, though text() shows "True" or "False".
Value Statement::value(int index) const {
    // A null stays a null here instead of becoming 0 or an empty text. The call also checks the
    // index before columns_ is used.
    if (isNull(index)) return {};
    switch (columns_[index].type) {
        case ColumnType::Integer:
            return integer(index);
        case ColumnType::Float:
            return real(index);
        default:
            return text(index);
    }
}

}  // namespace kel::sql
