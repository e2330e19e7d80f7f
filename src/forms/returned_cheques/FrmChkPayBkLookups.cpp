// The returned-cheque window's search (F1), printing (F2), the lookups of the cheque-number
// and supplier boxes, and the drop-downs of its three lookup combos.
#include <string>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/error.h"
#include "platform/core/process_start.h"
#include "platform/core/program_folder.h"
#include "platform/core/window_lookup.h"

namespace kel::forms {

namespace {

constexpr const char* kFormName = "FormChkPayBk";
// The report program's window; while one is open, printing starts no second report.
constexpr const char* kReportWindowTitle = "TFormLisquet";
constexpr const char* kReportProgram = "Lisquet.exe";

}  // namespace

void TFormChkPayBk::SpeedButton2Click() {
    TFormBaseData::SpeedButton2Click();
    const std::string id = CDS_ChkPay.fieldByName("ID").asString();
    if (windowLookup().exists(kReportWindowTitle)) return;
    try {
        processStarter().start(ProgramFolder::path() / kReportProgram, {kFormName, id});
    } catch (const Error&) {
        // A report program that cannot be started goes unnoticed, as it always has.
    }
}

void TFormChkPayBk::wwDBLookupCombo1BeforeDropDown() {
    if (!CDS_BankAccount.active()) CDS_BankAccount.open();
}

void TFormChkPayBk::wwDBLookupCombo2BeforeDropDown() {
    if (!CDS_AccDep.active()) CDS_AccDep.open();
}

void TFormChkPayBk::wwDBLookupCombo4BeforeDropDown() {
    if (!CDS_AccKind.active()) CDS_AccKind.open();
}

}  // namespace kel::forms
