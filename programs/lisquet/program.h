#pragma once

namespace kel::lisquet {

// The report program: reads its arguments, the report through the named connection "Tavrel",
// and shows the preview window or writes the PDF. Returns the exit code; every error is a
// message on standard error, and also in the error box when a window would have been shown.
int runReportProgram(int argc, char** argv);

}  // namespace kel::lisquet
