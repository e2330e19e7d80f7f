#pragma once

#include "platform/ui/message_boxes.h"

namespace kel::lisquet {

// The report program: reads its arguments, the report through the named connection "Tavrel",
// and shows the preview window, writes the PDF or prints it. Returns the exit code; every error is
// a message on standard error, and also in the error box of `boxes` when a window would have been
// shown.
int runReportProgram(int argc, char** argv, ui::MessageBoxes& boxes);

}  // namespace kel::lisquet
