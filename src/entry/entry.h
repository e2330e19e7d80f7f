#pragma once

#include <cstdint>

// A module's two entries: each shows the module's window modally and returns -1 when
// it closed with the OK result, else 0. No parameters; nothing else is exported.
extern "C" {
__attribute__((visibility("default"))) int32_t ShowForm();
__attribute__((visibility("default"))) int32_t ShowForm2();
}
