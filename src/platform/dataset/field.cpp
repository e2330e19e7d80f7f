/*
 * Converts values between stored cells, program values and text, and gives a field its reads and
 * writes on the current record. Reads start at view(), which insists on an active dataset. Writes
 * first convert the value to a cell and then hand it to assign, which validates it, puts it in the
 * edit buffer and tells the data sources. A value refused in conversion therefore never reaches
 * the validate handler or the buffer.
 */
#include "platform/dataset/field.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/number_text.h"
#include "platform/dataset/dataset_impl.h"

namespace kel::dataset {

namespace detail {

namespace {

// The result is a view into the caller's text and lives no longer than that; text of blanks alone
// comes back empty.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A number typed into a field: blanks around it and a leading '+' are allowed.
template <typename Number>
std::optional<Number> typedNumber(std::string_view text) {
    // For example, " +12 " is parsed as "12". Callers that take blank text for null test for it
    // before they come here.
    text = trimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return wholeNumber<Number>(text);
}

Error notInteger(std::string_view text) {
    return Error("'" + std::string(text) + "' is not a valid integer value");
}

Error notFloat(std::string_view text) {
    return Error("'" + std::string(text) + "' is not a valid floating point value");
}

// The braces follow the order of Cell's members: null flag, integer, real, text.
Cell integerCell(int64_t value) {
    return {false, value, 0, {}};
}
Cell floatCell(double value) {
    return {false, 0, value, {}};
}

int64_t roundToInteger(double value) {
    // The limit lies just below 2^63, about 9.223e18, past which llround has no valid result. NaN
    // needs the isfinite test, as it would pass the comparison.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        throw Error("'" + formatFloat(value) + "' is not a valid integer value");
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::llround(value);
}

}  // namespace

std::string formatFloat(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // The longest result, such as -1.23456789012345e-308, takes 22 characters and the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string result(text);
    size_t e = result.find('e');
    if (e == std::string::npos) return result;
    std::string mantissa = result.substr(0, e);
    std::string exponent = result.substr(e + 1);
    bool negative = !exponent.empty() && exponent.front() == '-';
    // Skips the sign and the leading zeros that printf writes: "1e+20" becomes "1E20" and
    // "1.5e-07" becomes "1.5E-7".
    size_t digits = exponent.find_first_not_of("+-0");
    return mantissa + "E" + (negative ? "-" : "") +
           (digits == std::string::npos ? "0" : exponent.substr(digits));
}

std::string storedText(std::string_view utf8, TextStorage storage) {
    return storage == TextStorage::Cp950 ? fromUtf8(utf8) : std::string(utf8);
}

std::string readableText(std::string_view stored, TextStorage storage) {
    return storage == TextStorage::Cp950 ? toUtf8Replacing(stored) : std::string(stored);
}

bool sameCell(ColumnType type, const CellView& a, const CellView& b) {
    // Once either side is null the values are not looked at, since a null cell's value means
    // nothing.
    if (a.null || b.null) return a.null == b.null;
    switch (type) {
        case ColumnType::Text:
            return a.text == b.text;
        case ColumnType::Integer:
            return a.integer == b.integer;
        case ColumnType::Float:
            // Exact, without tolerance; a NaN does not even equal itself.
            return a.real == b.real;
    }
    return false;
}

bool cellBefore(ColumnType type, const CellView& a, const CellView& b) {
    // Two nulls give false, as a strict order used for sorting or searching requires.
    if (a.null || b.null) return a.null && !b.null;
    switch (type) {
        case ColumnType::Text:
            // Bytes compare as unsigned, so those from 0x80 up come after ASCII.
            return a.text < b.text;
        case ColumnType::Integer:
            return a.integer < b.integer;
        case ColumnType::Float:
            return a.real < b.real;
    }
    return false;
}

Error tooLong(const FieldDef& def, size_t bytes) {
    return Error("Value of field '" + def.name + "' is too long: " + std::to_string(bytes) +
                 " bytes, the field holds " + std::to_string(def.size));
}

Cell textToCell(const FieldDef& def, std::string_view utf8, TextStorage storage) {
    switch (def.type) {
        case ColumnType::Text: {
            // Empty text is stored as null, but blanks alone are kept as text; number fields take
            // both for null.
            if (utf8.empty()) return {};
            Cell cell;
            cell.null = false;
            // The size limit applies to the stored bytes, not to characters: two Chinese
            // characters take 4 bytes in CP950 and 6 in UTF-8, so a field of size 4 holds them
            // only in a CP950 dataset. A size of 0 sets no limit.
            cell.text = storedText(utf8, storage);
            if (def.size > 0 && cell.text.size() > static_cast<size_t>(def.size))
                throw tooLong(def, cell.text.size());
            return cell;
        }
        case ColumnType::Integer: {
            if (trimBlanks(utf8).empty()) return {};
            auto value = typedNumber<int64_t>(utf8);
            if (!value) throw notInteger(utf8);
            return integerCell(*value);
        }
        case ColumnType::Float: {
            if (trimBlanks(utf8).empty()) return {};
            auto value = typedNumber<double>(utf8);
            if (!value) throw notFloat(utf8);
            return floatCell(*value);
        }
    }
    return {};
}

Cell toCell(const FieldDef& def, const Value& value, TextStorage storage) {
    if (const auto* text = std::get_if<std::string>(&value)) return textToCell(def, *text, storage);
    if (const auto* bytes = std::get_if<Cp950Text>(&value)) {
        // Bytes can be kept as they are only in a text field of a CP950 dataset; otherwise they
        // are decoded and follow the path of UTF-8 text, which also parses them for number fields.
        if (def.type != ColumnType::Text || storage != TextStorage::Cp950)
            return textToCell(def, toUtf8(bytes->bytes), storage);
        // This path goes around textToCell, so it repeats the rules for empty and for overlong
        // text.
        if (bytes->bytes.empty()) return {};
        if (def.size > 0 && bytes->bytes.size() > static_cast<size_t>(def.size))
            throw tooLong(def, bytes->bytes.size());
        return {false, 0, 0, bytes->bytes};
    }
    if (const auto* integer = std::get_if<int64_t>(&value)) {
        switch (def.type) {
            case ColumnType::Text:
                return textToCell(def, std::to_string(*integer), storage);
            case ColumnType::Integer:
                return integerCell(*integer);
            case ColumnType::Float:
                // Integers beyond 2^53 may lose their last digits here: 9007199254740993 becomes
                // 9007199254740992.
                return floatCell(static_cast<double>(*integer));
        }
    }
    if (const auto* real = std::get_if<double>(&value)) {
        switch (def.type) {
            case ColumnType::Text:
                return textToCell(def, formatFloat(*real), storage);
            case ColumnType::Integer:
                return integerCell(roundToInteger(*real));
            case ColumnType::Float:
                return floatCell(*real);
        }
    }
    // Only a value that holds none of the four kinds above, a null, gets here.
    return {};
}

Value toValue(const FieldDef& def, const CellView& cell, TextStorage storage) {
    if (cell.null) return {};
    switch (def.type) {
        case ColumnType::Text:
            return readableText(cell.text, storage);
        case ColumnType::Integer:
            return cell.integer;
        case ColumnType::Float:
            return cell.real;
    }
    return {};
}

Value storedValue(const FieldDef& def, const CellView& cell, TextStorage storage) {
    // Only CP950 text differs from what the program sees: its bytes go out undecoded, so they
    // return to the database just as they were stored.
    if (cell.null || def.type != ColumnType::Text || storage != TextStorage::Cp950)
        return toValue(def, cell, storage);
    return Cp950Text{std::string(cell.text)};
}

}  // namespace detail

Field::Field(ClientDataset& dataset, FieldDef def, int index)
    : dataset_(&dataset), def_(std::move(def)), index_(index) {}

const std::string& Field::displayLabel() const {
    return def_.label.empty() ? def_.name : def_.label;
}

int Field::displayWidth() const {
    // A width set in the definition wins, then the byte size of a sized text field, then 10.
    if (def_.displayWidth > 0) return def_.displayWidth;
    return def_.type == ColumnType::Text && def_.size > 0 ? def_.size : 10;
}

detail::TextStorage Field::storage() const {
    return dataset_->impl_->storage;
}

detail::CellView Field::view() const {
    // Must come first, as read() works on the rows and buffer of an open dataset.
    dataset_->requireActive();
    return dataset_->impl_->read(index_);
}

bool Field::isNull() const {
    return view().null;
}

std::string Field::asString() const {
    detail::CellView cell = view();
    if (cell.null) return {};
    switch (def_.type) {
        case ColumnType::Text:
            return detail::readableText(cell.text, storage());
        case ColumnType::Integer:
            return std::to_string(cell.integer);
        case ColumnType::Float:
            return detail::formatFloat(cell.real);
    }
    return {};
}

int64_t Field::asInteger() const {
    detail::CellView cell = view();
    // Null reads as 0, so callers that must tell the two apart ask isNull().
    if (cell.null) return 0;
    switch (def_.type) {
        case ColumnType::Text: {
            // Stored bytes can be parsed without decoding, because digits and signs are the same
            // in CP950 and UTF-8; only the error message needs readable text.
            auto value = detail::typedNumber<int64_t>(cell.text);
            if (!value) throw detail::notInteger(detail::readableText(cell.text, storage()));
            return *value;
        }
        case ColumnType::Integer:
            return cell.integer;
        case ColumnType::Float:
            return detail::roundToInteger(cell.real);
    }
    return 0;
}

double Field::asFloat() const {
    detail::CellView cell = view();
    if (cell.null) return 0;
    switch (def_.type) {
        case ColumnType::Text: {
            auto value = detail::typedNumber<double>(cell.text);
            if (!value) throw detail::notFloat(detail::readableText(cell.text, storage()));
            return *value;
        }
        case ColumnType::Integer:
            return static_cast<double>(cell.integer);
        case ColumnType::Float:
            return cell.real;
    }
    return 0;
}

Value Field::value() const {
    return detail::toValue(def_, view(), storage());
}

Value Field::storedValue() const {
    return detail::storedValue(def_, view(), storage());
}

bool Field::isUndecodable() const {
    // Decided before view() is called, so for these fields the answer is false even while the
    // dataset is closed.
    if (def_.type != ColumnType::Text || storage() != detail::TextStorage::Cp950) return false;
    const detail::CellView cell = view();
    return !cell.null && !decodes(cell.text);
}

void Field::setAsString(std::string_view utf8) {
    // In a trimmed field " ab " is stored as "ab", and blanks alone become empty and so null.
    assign(detail::textToCell(def_, def_.trimmed ? detail::trimBlanks(utf8) : utf8, storage()));
}
void Field::setAsInteger(int64_t value) {
    assign(detail::toCell(def_, Value(value), storage()));
}
void Field::setAsFloat(double value) {
    assign(detail::toCell(def_, Value(value), storage()));
}
void Field::setValue(const Value& value) {
    // Sent through setAsString so that trimming applies to text given as a Value too.
    if (const auto* text = std::get_if<std::string>(&value)) return setAsString(*text);
    if (const auto* bytes = std::get_if<Cp950Text>(&value); bytes && def_.trimmed)
        // Blanks are single bytes in CP950, and no character's second byte.
        return assign(detail::toCell(def_, Cp950Text{std::string(detail::trimBlanks(bytes->bytes))},
                                     storage()));
    assign(detail::toCell(def_, value, storage()));
}
void Field::clear() {
    // Null takes the same path as other values, so the validate handler runs for it as well.
    assign(detail::Cell{});
}

void Field::assign(detail::Cell cell) {
    ClientDataset& dataset = *dataset_;
    dataset.requireActive();
    // Tested before the handler runs, so validation never sees a value that has no record to go
    // to.
    if (!dataset.editing()) throw Error("Dataset not in edit or insert mode");
    ClientDataset::Impl& impl = *dataset.impl_;
    if (onValidate_) {
        // Reads of this field inside the handler see the value being assigned; a nested
        // assignment of the same field stacks on top and restores this one when it ends.
        const detail::Cell* outer = impl.pending[index_];
        // Points at this call's own cell, so the old pointer must be back in place on both ways
        // out, or later reads would follow a dangling one. If the handler for "A" assigns "B", the
        // entry goes from A to B and back to A; "B" is written to the buffer first and "A" then
        // replaces it.
        impl.pending[index_] = &cell;
        try {
            onValidate_(*this);
        } catch (...) {
            impl.pending[index_] = outer;
            throw;
        }
        impl.pending[index_] = outer;
    }
    // The handler may have ended the edit; the value only goes into a live edit buffer.
    if (!dataset.editing() || impl.buffer.size() != dataset.fields_.size())
        throw Error("Dataset not in edit or insert mode");
    // Moved only now, since the handler was reading this cell through pending.
    impl.buffer[index_] = std::move(cell);
    impl.modified = true;
    // Told last, so that observers who read the field find the new value. Setting an equal value
    // also counts as a modification and is told.
    dataset.notify({.kind = Change::Kind::Field, .row = dataset.currentRow(), .field = this});
}

}  // namespace kel::dataset
