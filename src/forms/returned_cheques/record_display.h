#pragma once

#include <optional>
#include <string>

#include "platform/core/value.h"
#include "platform/sql/lookup.h"

namespace kel::forms {

// What the returned-cheque window's key displays (the department's name, the voucher's number
// and summary, the contra account's name) show for which keys, and the names other work read
// already, each valid until a point the window names. It decides what to look up; the window
// reads the fields, runs the lookups and fills the displays.
class RecordDisplay {
public:
    static constexpr int kDepartment = 1, kVoucher = 2, kContraAccount = 4;
    static constexpr int kAll = kDepartment | kVoucher | kContraAccount;

    // The record's keys of the displays, as its fields' texts.
    struct Keys {
        std::string depNo, id, accNo;
    };

    // A move, a new record or a deletion begins: the displays wait until the record has changed
    // and then show all at once, in one statement.
    void recordChanging() { changingRecord_ = true; }
    // The record's data changed (`recordChanged`: a change of record or a reread; else one
    // field's assignment), its keys now `keys`: the displays to look up at once, those whose own
    // key moved. None while the record is changing, which ends with its change of record.
    int dataChanged(const Keys& keys, bool recordChanged);
    // The record change has ended: the displays that kept the key shown before it, whose names
    // the database may hold otherwise by now.
    int keptThroughRecordChange() const;

    // The opening: displays asked for from openingBegins() to openingEnds() wait for the
    // opening's one lookup. Whether `displays` were taken to wait so.
    void openingBegins() { atOpening_ = 0; }
    bool waitForOpening(int displays);
    int openingEnds();

    // The names of the keys a new record takes (no cheque yet), read with the opening: the
    // "NEW_" columns of `row`, for the keys as the user data file gave them then.
    struct NewRecordNames {
        Value depNo, accNo;
        sql::LookupRow row;
    };
    void readWithOpening(NewRecordNames names) { newRecord_ = std::move(names); }
    // Those names, for keys that are theirs; none for other keys.
    const sql::LookupRow* newRecordNames(const Value& depNo, const Value& sourceId,
                                         const Value& accNo) const;
    // The name read with the opening for the department (kDepartment) or contra account
    // (kContraAccount) `key` just assigned among a new record's defaults; none once the record
    // change has ended, or for another key.
    std::optional<std::string> newRecordDefaultName(int display, bool inserting,
                                                    const Value& key) const;

    // The names for the record current after a deletion, read by the deletion itself: they serve
    // the record change that follows it alone.
    void readWithDeletion(sql::LookupRow names) { deletion_ = std::move(names); }
    std::optional<sql::LookupRow> takeReadWithDeletion();

    // The issued cheque being accepted, read with its bank account's, supplier's, department's
    // and voucher's names: they serve the displays and the checks while it is copied into the
    // record, and go when the acceptance does.
    class Acceptance {
    public:
        ~Acceptance() { display_.accepted_.reset(); }
        Acceptance(const Acceptance&) = delete;
        Acceptance& operator=(const Acceptance&) = delete;

    private:
        friend class RecordDisplay;
        explicit Acceptance(RecordDisplay& display) : display_(display) {}
        RecordDisplay& display_;
    };
    [[nodiscard]] Acceptance accepting(sql::LookupRow cheque);
    const sql::LookupRow* acceptedCheque() const { return accepted_ ? &*accepted_ : nullptr; }

private:
    // A display's key as last shown, and whether it moved since the last change of record.
    struct ShownKey {
        std::optional<std::string> key;
        bool sinceRecordChange = false;
    };
    ShownKey department_, voucher_, contraAccount_;
    bool changingRecord_ = false;
    std::optional<int> atOpening_;  // the displays waiting for the opening's lookup
    std::optional<NewRecordNames> newRecord_;
    std::optional<sql::LookupRow> deletion_;
    std::optional<sql::LookupRow> accepted_;
};

}  // namespace kel::forms
