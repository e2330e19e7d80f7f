#pragma once

#include <exception>
#include <string>

#include "platform/core/error.h"

namespace kel::forms {

// The window's failure log beside the program: one line "date user window action cheque: the
// database's own reason" for every save or deletion that failed, for an administrator to see
// why the clerk was told it failed.
constexpr const char* kFailureLog = "ChkPayBk.log";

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

// Why the work failed, in the clerk's words: what happened and what to do.
std::string clerkReason(const std::exception& failure);

}  // namespace kel::forms
