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

// The framework's silent abort: ends the current operation without any further message.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Replaces the first "%s" of a message pattern by an argument, as the data layer's messages do.
std::string format(std::string pattern, const std::string& arg);

}  // namespace kel
