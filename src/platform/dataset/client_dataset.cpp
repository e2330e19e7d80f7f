#include "platform/dataset/client_dataset.h"

#include <strings.h>
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/core/error.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset_impl.h"

// The client dataset's states and moves: opening and closing, navigation, locate, and a record
// being inserted, edited, posted, cancelled or deleted. Loading rows, reading on demand, the
// change log and telling data sources live in the client_dataset_*.cpp files beside this one.

namespace kel::dataset {

using detail::Cell;
using detail::CellView;
using detail::RowLayout;
using detail::RowPtr;

namespace {

const char* const kNotEditing = "Dataset not in edit or insert mode";

// The sizes are compared first because strncasecmp is given only one length, and the views need
// not end in a null character.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// A cell in pending wins over the edit buffer, and the buffer over the stored row. With none of
// them the view is an empty one.
CellView ClientDataset::Impl::read(int field) const {
    if (const Cell* cell = pending[field]) return cell->view();
    if (!buffer.empty()) return buffer[field].view();
    if (current < 0) return {};
    return layout.read(rows[current].get(), field);
}

ClientDataset::ClientDataset(std::string name)
    : name_(std::move(name)), impl_(std::make_unique<Impl>()) {}

ClientDataset::~ClientDataset() {
    // The loop runs over a copy, so whatever a source does to sources_ when told cannot disturb
    // it.
    std::vector<DataSource*> sources = sources_;
    sources_.clear();
    for (DataSource* source : sources) source->datasetDestroyed();
}

void ClientDataset::setFieldDefs(std::vector<FieldDef> defs) {
    if (active()) throw Error("Cannot change the fields of an open dataset");
    fields_.clear();
    declared_ = !defs.empty();
    // Each field is given its position in the list, which also indexes the edit buffer and the
    // packed row.
    for (size_t i = 0; i < defs.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, std::move(defs[i]), static_cast<int>(i)));
}

void ClientDataset::setProvider(Provider* provider) {
    if (active()) throw Error("Cannot change the provider of an open dataset");
    provider_ = provider;
}

void ClientDataset::close() {
    if (!active()) return;
    Impl& impl = *impl_;
    impl.buffer.clear();
    replaceRows(LoadedRows{});
    bof_ = eof_ = true;
    setState(DatasetState::Inactive);
    notifyRecord();
}

bool ClientDataset::isEmpty() const {
    return impl_->rows.empty();
}

int ClientDataset::recordCount() const {
    requireActive();
    return static_cast<int>(impl_->rows.size());
}

int ClientDataset::recNo() const {
    requireActive();
    return impl_->current + 1;
}

void ClientDataset::requireActive() const {
    if (!active()) throw Error("Cannot perform this operation on a closed dataset");
}

void ClientDataset::requireCanModify() const {
    if (readOnly()) throw Error("Cannot modify a read-only dataset");
}

void ClientDataset::checkBrowseMode() {
    requireActive();
    if (!editing()) return;
    notify({.kind = Change::Kind::UpdateRecord});
    if (impl_->modified)
        post();
    else
        cancel();
}

void ClientDataset::setState(DatasetState state) {
    if (state_ == state) return;
    state_ = state;
    notify({.kind = Change::Kind::State});
}

void ClientDataset::moveTo(int index) {
    beforeScroll(*this);
    Impl& impl = *impl_;
    if (impl.rows.empty()) {
        impl.current = -1;
        bof_ = eof_ = true;
    } else {
        impl.current = std::clamp(index, 0, static_cast<int>(impl.rows.size()) - 1);
    }
    notifyRecord();
    afterScroll(*this);
}

void ClientDataset::first() {
    checkBrowseMode();
    // Reading comes before the flags are set, so a failure to read leaves bof_ and eof_ alone.
    readFromStart();
    bof_ = true;
    eof_ = impl_->rows.empty();
    moveTo(0);
}

void ClientDataset::last() {
    checkBrowseMode();
    readToEnd();
    eof_ = true;
    bof_ = impl_->rows.empty();
    moveTo(static_cast<int>(impl_->rows.size()) - 1);
}

void ClientDataset::next() {
    checkBrowseMode();
    // The next row has index current + 1, so current + 2 rows must be held: from index 0, two
    // rows.
    fetchUpTo(impl_->current + 2);
    const Impl& impl = *impl_;
    if (impl.current + 1 >= static_cast<int>(impl.rows.size())) {
        eof_ = true;
    } else {
        bof_ = eof_ = false;
    }
    moveTo(impl.current + 1);
}

void ClientDataset::prior() {
    checkBrowseMode();
    // Rows read before the first one push the current record's index up, so it is looked at again
    // afterwards: if 3 rows arrive at index 0, the record is now at 3 and the move goes to 2.
    if (impl_->current <= 0 && impl_->firstKey) fetchBefore(detail::kFetchBatch);
    const Impl& impl = *impl_;
    if (impl.current <= 0) {
        bof_ = true;
    } else {
        bof_ = eof_ = false;
    }
    moveTo(impl.current - 1);
}

void ClientDataset::setRecNo(int recNo) {
    checkBrowseMode();
    fetchUpTo(recNo);
    const int count = static_cast<int>(impl_->rows.size());
    // On an empty dataset count - 1 would put the upper bound below the lower one, which
    // std::clamp does not allow. With 5 rows, record 9 becomes index 4.
    const int index = std::clamp(recNo - 1, 0, std::max(count - 1, 0));
    // The first row held counts as the beginning only without firstKey, since otherwise rows
    // before it may be unread.
    bof_ = count == 0 || (index == 0 && !impl_->firstKey);
    eof_ = count == 0;
    moveTo(index);
}

CellView ClientDataset::cellAt(int row, int field) const {
    requireActive();
    const Impl& impl = *impl_;
    if (row < 0 || row >= static_cast<int>(impl.rows.size()) || field < 0 || field >= fieldCount())
        throw Error("Row " + std::to_string(row) + ", field " + std::to_string(field) +
                    " is outside the dataset");
    return impl.layout.read(impl.rows[row].get(), field);
}

Value ClientDataset::valueAt(int row, int field) const {
    const CellView cell = cellAt(row, field);
    return detail::toValue(fields_[field]->def(), cell, impl_->storage);
}

Value ClientDataset::storedValueAt(int row, int field) const {
    const CellView cell = cellAt(row, field);
    return detail::storedValue(fields_[field]->def(), cell, impl_->storage);
}

std::string ClientDataset::textAt(int row, int field) const {
    // A null value matches none of the cases below and gives an empty text.
    Value value = valueAt(row, field);
    if (auto* text = std::get_if<std::string>(&value)) return std::move(*text);
    if (auto* integer = std::get_if<int64_t>(&value)) return std::to_string(*integer);
    if (auto* real = std::get_if<double>(&value)) return detail::formatFloat(*real);
    return {};
}

bool ClientDataset::locate(std::string_view fieldName, const Value& value,
                           const std::optional<Value>& nearKey) {
    checkBrowseMode();
    const Field& field = fieldByName(fieldName);
    Cell wanted;
    try {
        wanted = detail::toCell(field.def(), value, impl_->storage);
    } catch (const Error&) {
        return false;  // a value the field cannot hold matches no row
    }
    const Impl& impl = *impl_;
    auto find = [&](bool readingOn) -> std::optional<int> {
        for (size_t row = 0;
             row < impl.rows.size() || (readingOn && fetchMore(detail::kFetchBatch) > 0); ++row)
            if (detail::sameCell(field.type(),
                                 impl.layout.read(impl.rows[row].get(), field.index()),
                                 wanted.view()))
                return static_cast<int>(row);
        return std::nullopt;
    };
    // A list that may read elsewhere asks the server where a value it has not read lies, rather
    // than reading every row on; the stretch read from there holds the row among its first.
    const bool readOn = !canReadElsewhere();
    if (readOn) fetchBefore(-1);
    std::optional<int> row = find(readOn);
    if (!row && !readOn && nearKey && !allFetched() && readFromRowAt(field, *nearKey, wanted))
        row = find(false);
    if (!row && !readOn && readFromRowWith(field, value, wanted)) row = find(true);
    if (!row) return false;
    bof_ = eof_ = false;
    moveTo(*row);
    return true;
}

void ClientDataset::beginInsert(bool atEnd) {
    checkBrowseMode();
    requireCanModify();
    if (atEnd) readToEnd();
    beforeInsert(*this);
    Impl& impl = *impl_;
    impl.insertPosition =
        atEnd || impl.current < 0 ? static_cast<int>(impl.rows.size()) : impl.current;
    impl.buffer.assign(fields_.size(), Cell{});
    impl.modified = false;
    setState(DatasetState::Insert);
    try {
        onNewRecord(*this);
    } catch (...) {
        // The new record is abandoned: back to the record that was current.
        impl.buffer.clear();
        setState(DatasetState::Browse);
        notifyRecord();
        throw;
    }
    impl.modified = false;
    notifyRecord();
    afterInsert(*this);
    afterScroll(*this);
}

void ClientDataset::insert() {
    beginInsert(false);
}
void ClientDataset::append() {
    beginInsert(true);
}

void ClientDataset::edit() {
    requireActive();
    if (editing()) return;
    if (impl_->rows.empty()) {
        insert();
        return;
    }
    requireCanModify();
    beforeEdit(*this);
    Impl& impl = *impl_;
    impl.buffer = impl.layout.unpack(impl.rows[impl.current].get());
    impl.modified = false;
    setState(DatasetState::Edit);
    notifyRecord();
    afterEdit(*this);
}

void ClientDataset::post() {
    requireActive();
    if (!editing()) throw Error(kNotEditing);
    notify({.kind = Change::Kind::UpdateRecord});
    beforePost(*this);
    if (!editing()) throw Error(kNotEditing);
    checkRequiredFields();
    if (saveOnPost_) {
        saveOnPost_(*this);
        if (!editing()) throw Error(kNotEditing);
    }
    Impl& impl = *impl_;
    std::vector<CellView> views(fields_.size());
    for (size_t i = 0; i < views.size(); ++i) views[i] = impl.buffer[i].view();
    RowPtr row = impl.layout.pack(views);
    std::byte* stored = row.get();
    if (state_ == DatasetState::Insert) {
        impl.rows.insert(impl.rows.begin() + impl.insertPosition, std::move(row));
        impl.current = impl.insertPosition;
        if (!saveOnPost_) impl.logChange(RowChange::Kind::Insert, nullptr, stored);
        notifyRows(Change::Kind::RowsInserted, impl.insertPosition, 1);
    } else if (saveOnPost_) {
        // Saved: whatever the log held of the row is in the database now.
        const RowPtr before = std::exchange(impl.rows[impl.current], std::move(row));
        if (const uint32_t id = RowLayout::changeId(before.get())) impl.dropChange(id - 1);
    } else {
        impl.logEdit(std::exchange(impl.rows[impl.current], std::move(row)), stored);
    }
    impl.buffer.clear();
    impl.modified = false;
    rememberPosted();
    bof_ = eof_ = false;
    setState(DatasetState::Browse);
    notifyRecord();
    afterPost(*this);
}

void ClientDataset::checkRequiredFields() const {
    if (!editing()) throw Error(kNotEditing);
    for (const auto& field : fields_)
        if (field->required() && impl_->buffer[field->index()].null)
            throw Error(kel::format("Field '%s' must have a value", field->displayLabel()));
}

void ClientDataset::cancel() {
    requireActive();
    if (!editing()) return;
    beforeCancel(*this);
    impl_->buffer.clear();
    impl_->modified = false;
    if (impl_->rows.empty()) bof_ = eof_ = true;
    setState(DatasetState::Browse);
    notifyRecord();
    afterCancel(*this);
}

void ClientDataset::deleteRecord() {
    requireActive();
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    Impl& impl = *impl_;
    if (impl.rows.empty()) throw Error("Cannot perform this operation on an empty dataset");
    requireCanModify();
    // The row that takes the deleted one's place may be unread yet; a failure to read it stops
    // the deletion before anything changed.
    fetchUpTo(impl.current + 2);
    if (impl.rows.size() == 1 && impl.firstKey) fetchBefore(detail::kFetchBatch);
    beforeDelete(*this);
    impl.buffer.clear();
    impl.modified = false;
    const int position = impl.current;
    RowPtr removed = std::move(impl.rows[impl.current]);
    impl.rows.erase(impl.rows.begin() + impl.current);
    impl.logDelete(std::move(removed), position);
    if (impl.rows.empty()) {
        impl.current = -1;
        bof_ = eof_ = true;
    } else {
        impl.current = std::min(impl.current, static_cast<int>(impl.rows.size()) - 1);
        bof_ = eof_ = false;
    }
    notifyRows(Change::Kind::RowsRemoved, position, 1);
    setState(DatasetState::Browse);
    notifyRecord();
    afterDelete(*this);
    afterScroll(*this);
}

Field& ClientDataset::field(int index) {
    if (index < 0 || index >= fieldCount())
        throw Error("Field index " + std::to_string(index) + " out of range");
    return *fields_[index];
}

const Field& ClientDataset::field(int index) const {
    // The cast only lets both overloads share one body; the lookup itself changes nothing.
    return const_cast<ClientDataset*>(this)->field(index);
}

// The fields are searched in order, so the first of several equal names wins.
Field* ClientDataset::findField(std::string_view name) {
    for (const auto& field : fields_)
        if (sameName(field->name(), name)) return field.get();
    return nullptr;
}

const Field* ClientDataset::findField(std::string_view name) const {
    return const_cast<ClientDataset*>(this)->findField(name);
}

Field& ClientDataset::fieldByName(std::string_view name) {
    if (Field* field = findField(name)) return *field;
    throw Error(kel::format("Field '%s' not found", std::string(name)));
}

const Field& ClientDataset::fieldByName(std::string_view name) const {
    return const_cast<ClientDataset*>(this)->fieldByName(name);
}

}  // namespace kel::dataset
