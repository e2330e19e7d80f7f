#pragma once

#include <exception>
#include <string>

#include "platform/core/error.h"

namespace kel::forms {

// The window's log beside the program, kept in the system log too: one line "date time user
// FormChkPayBk action cheque ..." for every save, deletion and voucher removal, with the
// cheque's voucher number when it succeeded, and when it failed the reason a clerk may be shown
// followed by the database's own text.
constexpr const char* kWindowLog = "ChkPayBk.log";

// The record's row no longer holds what the window read: another user saved it since, or
// deleted it. Its text is the data layer's, for the log.
class StaleRecord : public Error {
public:
    explicit StaleRecord(bool deleted)
        : Error(deleted ? "Record deleted by another user"
                        : "Record not found or changed by another user"),
          deleted_(deleted) {}
    bool deleted() const { return deleted_; }

private:
    bool deleted_;
};

// Why the work failed, in the clerk's words, when the clerk can do something about it: what
// happened and what to do. Empty for any other failure.
std::string clerkReason(const std::exception& failure);

}  // namespace kel::forms
