#pragma once

#include <stdexcept>
#include <string>

namespace kel {

// An error carrying its message text (UTF-8), as the data layer and the database report it.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // What a clerk is shown of it: the message itself, unless the kind of error has words of its
    // own for the clerk; what() keeps the technical text for logs and standard error.
    virtual std::string clerkMessage() const { return what(); }
};

// A record's row no longer holds what was read: another user saved it since, or deleted it. A
// change that finds its row by every value read, as the provider's do, cannot tell which. Its
// text is the data layer's, for the log.
class StaleRecord : public Error {
public:
    enum class Meanwhile { ChangedOrDeleted, Changed, Deleted };
    // No row holds the values read.
    StaleRecord() : StaleRecord(Meanwhile::ChangedOrDeleted) {}
    // Known to be deleted, or still there with values saved since.
    explicit StaleRecord(bool deleted)
        : StaleRecord(deleted ? Meanwhile::Deleted : Meanwhile::Changed) {}
    Meanwhile meanwhile() const { return meanwhile_; }

private:
    explicit StaleRecord(Meanwhile meanwhile)
        : Error(meanwhile == Meanwhile::Deleted ? "Record deleted by another user"
                                                : "Record not found or changed by another user"),
          meanwhile_(meanwhile) {}

    Meanwhile meanwhile_;
};

// The framework's silent abort: ends the current operation without any further message.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Replaces the first "%s" of a message pattern by an argument, as the data layer's messages do.
std::string format(std::string pattern, const std::string& arg);

}  // namespace kel
