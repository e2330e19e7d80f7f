// save-worker FOLDER [CHEQUES]: saves, re-saves with a voucher to unlink, and deletes the
// returned cheques W1..Wn of the database named by FOLDER's connections file, through the
// returned-cheque window, forever (the crash and concurrency tests kill it or let it run for
// a number of rounds: a third argument). Vouchers it writes itself stand in for the transfer
// program's: two lines and a header, in one transaction.
#include <QApplication>
#include <cstdio>
#include <random>
#include <string>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/error.h"
#include "platform/core/program_folder.h"
#include "platform/sql/lookup.h"
#include "platform/sql/transaction_scope.h"
#include "platform/ui/application.h"
#include "platform/ui/scripted_message_boxes.h"

namespace {

using kel::forms::TFormChkPayBk;

void addVoucher(kel::sql::Connection& connection, const std::string& id) {
    const std::string number = "V" + id + "-" + std::to_string(std::random_device{}() % 100000);
    kel::sql::TransactionScope transaction(connection);
    for (const char* line : {"1", "2"})
        kel::sql::execute(connection,
                          "insert into ACC_MAIN (MASTERBILLID, SOURCE_ID, SOURCE_FLAG, REMARK) "
                          "values (:M, :S, 'Y', :R)",
                          {{"M", number}, {"S", id}, {"R", std::string("line ") + line}});
    kel::sql::execute(connection, "insert into ACC_MAST (MASTERBILLID) values (:M)",
                      {{"M", number}});
    transaction.commit();
}

// One round on one cheque: saved (new or again), saved again unlinking a voucher, deleted with
// a voucher, its issued cheque and its record together.
void round(TFormChkPayBk& window, kel::sql::Connection& own, kel::ui::ScriptedMessageBoxes& boxes,
           const std::string& id) {
    auto& data = window.CDS_ChkPay;
    if (!kel::sql::lookupFirst(own, "select ID from CHKPAY where ID = :ID", {{"ID", id}}))
        kel::sql::execute(own,
                          "insert into CHKPAY (ID, ACNT_ID, CHK_TYPE, KEYINTIME) values (:ID, "
                          "'A01', '0', :ID)",
                          {{"ID", id}});
    data.refresh();
    if (data.locate("ID", kel::Value(id))) {
        data.edit();
    } else {
        data.append();
        data.fieldByName("ID").setAsString(id);
    }
    window.MaskRCVDATE->setText("2007/10/01");
    window.MaskEXPDATE->setText("2007/12/31");
    window.MaskADVDATE->setText("2007/12/25");
    data.post();

    addVoucher(own, id);
    data.edit();
    data.fieldByName("KIND").setAsString("02");
    data.post();  // the switch is off: the voucher goes

    addVoucher(own, id);
    boxes.answer(kel::ui::DialogButton::Yes);
    boxes.answer(kel::ui::DialogButton::Yes);
    data.deleteRecord();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: save-worker FOLDER [CHEQUES] [ROUNDS]\n");
        return 2;
    }
    try {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        kel::ui::ensureApplication();
        kel::ProgramFolder::override(argv[1]);
        const int cheques = argc > 2 ? std::stoi(argv[2]) : 3;
        const int rounds = argc > 3 ? std::stoi(argv[3]) : -1;
        kel::ui::ScriptedMessageBoxes boxes;
        auto window = kel::ui::createForm<TFormChkPayBk>();
        window->CheckBox1->setChecked(false);
        kel::sql::Connection own("Tavrel");
        own.connect();
        std::mt19937 pick(std::random_device{}());
        for (int done = 0; rounds < 0 || done < rounds; ++done) {
            const std::string id = "W" + std::to_string(pick() % cheques + 1);
            try {
                round(*window, own, boxes, id);
            } catch (const kel::SilentAbort&) {
            } catch (const kel::Error& e) {
                // Another worker holds or changed the same cheque: the next round starts afresh.
                std::fprintf(stderr, "save-worker: %s: %s\n", id.c_str(), e.what());
                if (window->CDS_ChkPay.editing()) window->CDS_ChkPay.cancel();
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "save-worker: %s\n", e.what());
        return 1;
    }
}
