#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/value.h"

namespace kel::dataset {

class ClientDataset;
namespace detail {
struct Cell;
struct CellView;
enum class TextStorage;
}  // namespace detail

// A column of a client dataset as the program declares it (or as a query or a data packet
// gives it when nothing is declared).
struct FieldDef {
    std::string name;
    ColumnType type = ColumnType::Text;
    int size = 0;           // text: the most CP950 bytes a value may hold; 0 for numbers
    std::string label;      // display label (UTF-8); empty: the name is shown
    bool required = false;  // a record without a value cannot be posted
    int displayWidth = 0;   // characters a grid gives the column; 0: derived from the size
    bool visible = true;    // shown in grids
    bool trimmed = false;   // text: blanks around an assigned value are dropped
};

// One column of a client dataset, bound to the dataset's current record: reading gives the
// value of the record being shown or edited, assigning stores into the edit buffer after the
// field's validate handler accepted the value. Owned by its dataset; the address stays valid
// while the dataset keeps the same field list (declared fields live as long as the dataset).
class Field {
public:
    Field(ClientDataset& dataset, FieldDef def, int index);
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    ClientDataset& dataset() const { return *dataset_; }
    int index() const { return index_; }
    const FieldDef& def() const { return def_; }
    const std::string& name() const { return def_.name; }
    ColumnType type() const { return def_.type; }
    int size() const { return def_.size; }
    bool required() const { return def_.required; }
    void setRequired(bool required) { def_.required = required; }
    // A trimmed field takes a key typed or picked with a blank around it without the blank:
    // the server's comparison ignores trailing blanks, so the padded text would pass a lookup
    // and be stored unlike the row it found.
    void setTrimmed(bool trimmed) { def_.trimmed = trimmed; }
    bool visible() const { return def_.visible; }
    // The label grids and messages use: the declared label, else the name.
    const std::string& displayLabel() const;
    void setDisplayLabel(std::string label) { def_.label = std::move(label); }
    int displayWidth() const;

    // Reading. Text comes back untrimmed as UTF-8; a null reads as "" / 0 / 0.0. Reading text
    // that is not a number as a number is an Error naming the text.
    bool isNull() const;
    // Text stored as CP950 bytes that another program wrote wrongly reads with the replacement
    // character in place of each byte it cannot decode.
    std::string asString() const;
    int64_t asInteger() const;
    double asFloat() const;
    Value value() const;  // null, UTF-8 text, int64_t or double by the field's type
    // The value as the row store holds it, to bind to a statement: text as its CP950 bytes
    // (Cp950Text), so that text read with bytes CP950 does not decode still equals its row; the
    // UTF-8 text of a dataset loaded from a data packet.
    Value storedValue() const;
    // Whether the text was read from bytes that CP950 does not decode (asString() shows the
    // replacement character for them): it equals no key typed or looked up, and cannot be
    // stored again as it reads.
    bool isUndecodable() const;

    // Assigning: only while the dataset edits or inserts a record ("Dataset not in edit or
    // insert mode"). The value is converted to the field's type (an empty text is a null; a
    // trimmed field drops the blanks around a text first; text that is not a number is refused
    // for a number field), text is checked against the column width in CP950 bytes, then the
    // validate handler runs, then the value is stored and the data sources hear of the change.
    // Text in the database's bytes (Cp950Text) is stored as it is. Any exception leaves the field
    // as it was.
    void setAsString(std::string_view utf8);
    void setAsInteger(int64_t value);
    void setAsFloat(double value);
    void setValue(const Value& value);
    void clear();

    // Runs on every assignment before the value is stored; reading the field inside it gives
    // the value being assigned. Throwing (kel::SilentAbort or an Error) refuses the value.
    using ValidateHandler = std::function<void(Field&)>;
    void setOnValidate(ValidateHandler handler) { onValidate_ = std::move(handler); }

private:
    friend class ClientDataset;
    detail::CellView view() const;
    detail::TextStorage storage() const;
    void assign(detail::Cell cell);

    ClientDataset* dataset_;
    FieldDef def_;
    int index_;
    ValidateHandler onValidate_;
};

}  // namespace kel::dataset
