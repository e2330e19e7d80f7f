// The returned-cheque window's printing (F2) and the lookups of the cheque-number and supplier
// boxes.
#include <optional>
#include <string>
#include <vector>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "forms/returned_cheques/skinned_prompts.h"
#include "forms/search/Getdata.h"
#include "platform/core/error.h"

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
    if (context().windowLookup.exists(kReportWindowTitle)) return;
    try {
        context().processStarter.start(context().programFolder / kReportProgram, {kFormName, id});
    } catch (const Error&) {
        // A report program that cannot be started goes unnoticed, as it always has.
    }
}

void TFormChkPayBk::bsSkinDBEdit4ButtonClick() {
    // Issued cheques that other users added since the last use are offered too.
    if (CDS_ChkPaySearch.active())
        CDS_ChkPaySearch.refresh();
    else
        CDS_ChkPaySearch.open();
    const auto chosen = pickRow(CDS_ChkPaySearch, "ChkPay", "", {"ID"});
    if (!chosen) return;
    if (!CDS_ChkPay.editing()) {
        // The checks of the new-record and edit buttons, as typing into a browsed record runs.
        if (CDS_ChkPay.isEmpty()) {
            dbSBtnNew1Click();
            CDS_ChkPay.insert();
        } else {
            dbSBtnEditClick();
            CDS_ChkPay.edit();
        }
    }
    CDS_ChkPay.fieldByName("ID").setAsString(chosen->front());
}

void TFormChkPayBk::bsSkinDBEdit5ButtonClick() {
    const auto chosen =
        pickRow(CDS_Fac, "PROVIDER", "ORDER BY PROVIDER_ID", {"PROVIDER_ID", "PROVIDER_NAME"});
    if (!chosen) return;
    // The supplier's name and payee titles follow the chosen supplier, as they follow the
    // supplier of an accepted cheque; the payee title itself stays the user's choice.
    CDS_ChkPay.fieldByName("PROVIDER_ID").setAsString((*chosen)[0]);
    CDS_ChkPay.fieldByName("PROVIDER_NAME").setAsString((*chosen)[1]);
    fillPayeeTitles();
}

}  // namespace kel::forms
