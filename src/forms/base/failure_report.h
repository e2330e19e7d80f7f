#pragma once

#include <exception>
#include <string>

namespace kel::forms {

// Why the work on a record failed, in the clerk's words, when the clerk can do something about
// it: what happened and what to do. `noun` is what the window calls its records ("支票").
// Empty for any other failure.
std::string clerkReason(const std::exception& failure, const std::string& noun);

}  // namespace kel::forms
