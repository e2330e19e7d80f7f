/*
 * Decides which of three displays need a lookup and hands out names read ahead of need; it runs no
 * query itself. Sets of displays travel as bit masks joined with |. A record change lasts from
 * recordChanging to the dataChanged call that has recordChanged set, and keptThroughRecordChange
 * then tells what is still to refresh.
 */
#include "forms/returned_cheques/record_display.h"

#include <utility>

namespace kel::forms {

int RecordDisplay::dataChanged(const Keys& keys, bool recordChanged) {
    ShownKey* const shown[] = {&department_, &voucher_, &contraAccount_};
    if (recordChanged)
        for (ShownKey* key : shown) key->sinceRecordChange = false;
    // Each display runs its query only when its own key moved: a cheque copy of thirty-odd
    // assignments costs a query or two instead of a hundred, and an edit, post or save of the
    // same record none.
    const std::pair<const std::string*, int> displays[] = {
        {&keys.depNo, kDepartment}, {&keys.id, kVoucher}, {&keys.accNo, kContraAccount}};
    int moved = 0;
    for (size_t i = 0; i < 3; ++i) {
        // A key not shown yet is unset and differs even from an empty text, so the first call
        // counts all three as moved.
        if (shown[i]->key == *displays[i].first) continue;
        shown[i]->key = *displays[i].first;
        shown[i]->sinceRecordChange = true;
        moved |= displays[i].second;
    }
    if (!changingRecord_) return moved;
    // The record change shows all three as it ends (keptThroughRecordChange).
    if (recordChanged) {
        changingRecord_ = false;
        // Clearing the marks again makes keptThroughRecordChange return all three (7), moved keys
        // included. In a reread without recordChanging, a moved department alone returns 1 here
        // and leaves 6 to that method.
        for (ShownKey* key : shown) key->sinceRecordChange = false;
    }
    return 0;
}

int RecordDisplay::keptThroughRecordChange() const {
    int kept = 0;
    if (!department_.sinceRecordChange) kept |= kDepartment;
    if (!voucher_.sinceRecordChange) kept |= kVoucher;
    if (!contraAccount_.sinceRecordChange) kept |= kContraAccount;
    return kept;
}

bool RecordDisplay::waitForOpening(int displays) {
    if (!atOpening_) return false;
    *atOpening_ |= displays;
    return true;
}

int RecordDisplay::openingEnds() {
    // Emptying the optional ends the waiting, since waitForOpening tests for a value and 0 only
    // means that nothing has asked yet.
    return std::exchange(atOpening_, std::nullopt).value_or(0);
}

const sql::LookupRow* RecordDisplay::newRecordNames(const Value& depNo, const Value& sourceId,
                                                    const Value& accNo) const {
    const bool theirs =
        newRecord_ && depNo == newRecord_->depNo && isNull(sourceId) && accNo == newRecord_->accNo;
    return theirs ? &newRecord_->row : nullptr;
}

std::optional<std::string> RecordDisplay::newRecordDefaultName(int display, bool inserting,
                                                               const Value& key) const {
    if (!changingRecord_ || !inserting || !newRecord_) return std::nullopt;
    const bool department = display == kDepartment;
    if (key != (department ? newRecord_->depNo : newRecord_->accNo)) return std::nullopt;
    return newRecord_->row.text(department ? "NEW_DEP_NAME" : "NEW_ACC_NAME");
}

std::optional<sql::LookupRow> RecordDisplay::takeReadWithDeletion() {
    return std::exchange(deletion_, std::nullopt);
}

RecordDisplay::Acceptance RecordDisplay::accepting(sql::LookupRow cheque) {
    accepted_ = std::move(cheque);
    // Acceptance can be neither copied nor moved, so it is built directly in the caller's variable
    // and its one destructor clears accepted_.
    return Acceptance(*this);
}

}  // namespace kel::forms
