#pragma once

#include <exception>
#include <string>

#include "platform/core/error.h"

namespace kel::forms {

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

// Why the work on a record failed, in the clerk's words, when the clerk can do something about
// it: what happened and what to do. `noun` is what the window calls its records ("支票").
// Empty for any other failure.
std::string clerkReason(const std::exception& failure, const std::string& noun);

}  // namespace kel::forms
