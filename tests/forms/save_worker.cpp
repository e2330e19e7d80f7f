// save-worker FOLDER [CHEQUES] [ROUNDS] [SEED] [MODE] [FIRST]: works on CHEQUES returned cheques
// W<FIRST>, W<FIRST+1>... (from W1 without FIRST) of the database named by FOLDER's connections
// file, for a number of rounds (forever without one, or -1: the crash test kills it). The seed
// fixes which cheque each round takes.
//
// Modes:
// - save (the default): through the returned-cheque window, saves a cheque (new or again),
//   saves it again unlinking a voucher, and deletes it with a voucher and its issued cheque.
//   Vouchers it writes itself stand in for the transfer program's: two lines and a header, in
//   one transaction.
// - delete: saves a cheque through the window, transfers it as the transfer program does, and
//   deletes it with its voucher and issued cheque.
// - transfer: transfers a cheque again as the transfer program does (its voucher's lines and
//   header replaced under the cheque's lock), until FOLDER holds a file "stop".
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/error.h"
#include "platform/sql/lookup.h"
#include "platform/sql/transaction_scope.h"
#include "platform/ui/application.h"
#include "support/test_doubles.h"
#include "voucher_transfer.h"

namespace {

using kel::forms::TFormChkPayBk;

class Worker {
public:
    Worker(const std::filesystem::path& folder, uint32_t seed, std::string mode)
        : seed_(seed), mode_(std::move(mode)), doubles_(folder), own_("Tavrel", folder) {
        own_.connect();
        if (mode_ == "transfer") return;
        window_ = kel::ui::createForm<TFormChkPayBk>(doubles_.context);
        window_->CheckBox1->setChecked(false);
    }

    // One round on one cheque; the message boxes answer this round's questions only.
    void round(const std::string& id) {
        if (mode_ == "transfer") {
            kel::vorpane::transferVoucher(own_, id);
            return;
        }
        doubles_.boxes.clear();
        doubles_.boxes.clearAnswers();
        save(id);
        if (mode_ == "save") {
            addVoucher(id);
            auto& data = window_->CDS_ChkPay;
            data.edit();
            data.fieldByName("KIND").setAsString("02");
            data.post();  // the switch is off: the voucher goes
            addVoucher(id);
        } else {
            kel::vorpane::transferVoucher(own_, id);
        }
        doubles_.boxes.answer(kel::ui::DialogButton::Yes);
        doubles_.boxes.answer(kel::ui::DialogButton::Yes);
        window_->CDS_ChkPay.deleteRecord();
    }

    // Puts a round that ended half way back to browsing.
    void recover() {
        if (window_ && window_->CDS_ChkPay.editing()) window_->CDS_ChkPay.cancel();
    }

private:
    // The cheque saved through the window: a new record of its issued cheque, or its record
    // saved again.
    void save(const std::string& id) {
        if (!kel::sql::lookupFirst(own_.readTransaction(), "select ID from CHKPAY where ID = :ID",
                                   {{"ID", id}}))
            kel::sql::execute(own_.autocommit(),
                              "insert into CHKPAY (ID, ACNT_ID, CHK_TYPE, KEYINTIME, AMOUNT, RATE, "
                              "CURRAMT) values (:ID, 'A01', '0', :ID, 100, 1, 100)",
                              {{"ID", id}});
        auto& data = window_->CDS_ChkPay;
        data.refresh();
        if (data.locate("ID", kel::Value(id))) {
            data.edit();
        } else {
            data.append();
            data.fieldByName("ID").setAsString(id);
        }
        window_->MaskRCVDATE->setText("2007/10/01");
        window_->MaskEXPDATE->setText("2007/12/31");
        window_->MaskADVDATE->setText("2007/12/25");
        data.post();
    }

    void addVoucher(const std::string& id) {
        // Numbers of this worker's own: the seed tells the workers apart.
        const std::string number =
            "V" + std::to_string(seed_ % 1000000) + "-" + std::to_string(++vouchers_);
        kel::sql::TransactionScope transaction(own_);
        for (const char* line : {"1", "2"})
            kel::sql::execute(transaction,
                              "insert into ACC_MAIN (MASTERBILLID, SOURCE_ID, SOURCE_FLAG, REMARK) "
                              "values (:M, :S, 'Y', :R)",
                              {{"M", number}, {"S", id}, {"R", std::string("line ") + line}});
        kel::sql::execute(transaction, "insert into ACC_MAST (MASTERBILLID) values (:M)",
                          {{"M", number}});
        transaction.commit();
    }

    const uint32_t seed_;
    const std::string mode_;
    // Every box the worker's window shows, from its creation on, goes to the test double.
    kel::test::TestContext doubles_;
    kel::sql::Connection own_;
    std::unique_ptr<TFormChkPayBk> window_;
    int vouchers_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: save-worker FOLDER [CHEQUES] [ROUNDS] [SEED] [MODE] [FIRST]\n");
        return 2;
    }
    try {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        kel::ui::ensureApplication();
        const std::filesystem::path folder = argv[1];
        const int cheques = argc > 2 ? std::stoi(argv[2]) : 3;
        const int rounds = argc > 3 ? std::stoi(argv[3]) : -1;
        const uint32_t seed = argc > 4 ? std::stoul(argv[4]) : std::random_device{}();
        const std::string mode = argc > 5 ? argv[5] : "save";
        const int first = argc > 6 ? std::stoi(argv[6]) : 1;
        Worker worker(folder, seed, mode);
        // One draw a round, whatever the round met: the same seed gives the same cheques.
        std::mt19937 pick(seed);
        int failed = 0;
        for (int done = 0; rounds < 0 || done < rounds; ++done) {
            if (mode == "transfer") {
                if (std::filesystem::exists(folder / "stop")) break;
                // Often enough to meet every deletion, leaving the machine to the windows.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const std::string id = "W" + std::to_string(pick() % cheques + first);
            try {
                worker.round(id);
            } catch (const kel::SilentAbort&) {
                ++failed;
                worker.recover();
            } catch (const kel::Error& e) {
                // Another worker holds or changed the same cheque: the next round starts afresh.
                // A transfer of a cheque that is not in the register is the usual case.
                if (mode != "transfer")
                    std::fprintf(stderr, "save-worker %s: %s: %s\n", mode.c_str(), id.c_str(),
                                 e.what());
                ++failed;
                worker.recover();
            }
        }
        std::printf("save-worker %s seed %u: %d rounds ended early\n", mode.c_str(), seed, failed);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "save-worker: %s\n", e.what());
        return 1;
    }
}
