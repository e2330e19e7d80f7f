#pragma once

#include <exception>
#include <string>

namespace kel::forms {

// The window's failure log beside the program: one line "date user window action cheque: the
// database's own reason" for every save or deletion that failed, for an administrator to see
// why the clerk was told it failed.
constexpr const char* kFailureLog = "ChkPayBk.log";

// Why the work failed, in the clerk's words: what happened and what to do.
std::string clerkReason(const std::exception& failure);

}  // namespace kel::forms
