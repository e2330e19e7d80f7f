// Lisquet.exe: the suite's report program. Shows a window's record (or its whole register) as a
// print preview titled "TFormLisquet", or writes it as PDF or prints it with no window:
//   Lisquet.exe [--pdf OUT | --print [--printer NAME]] WINDOW [CHEQUE]
// The returned-cheque window starts it with "FormChkPayBk" and the current cheque number;
// an empty number asks for the register of all returned cheques.
#include "platform/core/termination.h"
#include "platform/ui/message_boxes.h"
#include "programs/lisquet/program.h"

int main(int argc, char** argv) {
    kel::endOnTerminationSignals("Lisquet.exe");
    kel::ui::QtMessageBoxes boxes;
    return kel::lisquet::runReportProgram(argc, argv, boxes);
}
