// clerk-worker FOLDER CLERK SECONDS SEED CHEQUES: one clerk working the register of the database
// named by FOLDER's connections file for SECONDS, on the returned cheques W1 to W<CHEQUES>, as
// a clerk would through the window: saving records again (a memo of its own each time),
// entering new ones, deleting them with their voucher and issued cheque, and transferring
// their vouchers as the transfer program does. It rereads the register only now and then, so
// that it often works on a record another clerk changed or deleted meanwhile.
//
// Writes FOLDER/clerk-CLERK.log: one line per piece of work the database took,
//   save CHEQUE READ WRITTEN   the record read with memo READ ("-": a new record) saved as WRITTEN
//   delete CHEQUE READ         the record read with memo READ deleted
// and a last line "longest MS SAVED/TRIED DELETED/TRIED TRANSFERRED/TRIED": the longest any
// save, deletion or transfer took, and how many of each the database took of those tried.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/error.h"
#include "platform/sql/lookup.h"
#include "platform/ui/application.h"
#include "platform/ui/dispatcher.h"
#include "support/test_doubles.h"
#include "voucher_transfer.h"

namespace {

using Clock = std::chrono::steady_clock;
using kel::forms::TFormChkPayBk;

class Clerk {
public:
    Clerk(const std::filesystem::path& folder, const std::string& name, uint32_t seed)
        : name_(name),
          pick_(seed),
          doubles_(folder),
          own_("Tavrel", folder),
          log_(folder / ("clerk-" + name + ".log")) {
        own_.connect();
        window_ = kel::ui::createForm<TFormChkPayBk>(doubles_.context);
        window_->CheckBox1->setChecked(false);
    }

    void round(const std::string& id) {
        doubles_.boxes.clear();
        doubles_.boxes.clearAnswers();
        auto& data = window_->CDS_ChkPay;
        if (pick_() % 3 == 0) run([&] { data.refresh(); });
        if (!data.locate("ID", kel::Value(id))) return enter(id);
        switch (pick_() % 5) {
            case 0:
                return remove(id);
            case 1:
                return transfer(id);
            default:
                return saveAgain(id);
        }
    }

    void finish() {
        log_ << "longest " << longest_.count() << " " << saves_.done << "/" << saves_.tried << " "
             << deletions_.done << "/" << deletions_.tried << " " << transfers_.done << "/"
             << transfers_.tried << "\n";
    }

private:
    // Runs a piece of work as a button does (errors shown, the silent abort dropped), timed.
    void run(const std::function<void()>& work) {
        const auto start = Clock::now();
        kel::ui::dispatch(window_.get(), work);
        longest_ = std::max(
            longest_, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
        auto& data = window_->CDS_ChkPay;
        if (data.editing()) kel::ui::dispatch(window_.get(), [&] { data.cancel(); });
    }

    std::string nextMemo() { return name_ + "-" + std::to_string(++written_); }

    void saveAgain(const std::string& id) {
        auto& data = window_->CDS_ChkPay;
        const std::string read = data.fieldByName("MEMO").asString();
        const std::string memo = nextMemo();
        bool saved = false;
        ++saves_.tried;
        doubles_.boxes.answer(kel::ui::DialogButton::Ok);
        run([&] {
            data.edit();
            data.fieldByName("MEMO").setAsString(memo);
            data.fieldByName("KIND").setAsString(written_ % 2 ? "01" : "02");
            data.post();
            saved = data.state() == kel::dataset::DatasetState::Browse;
        });
        if (!saved) return;
        ++saves_.done;
        log_ << "save " << id << " " << read << " " << memo << std::endl;
    }

    void enter(const std::string& id) {
        // The issued cheque, which a deletion took with the record; another clerk may be
        // issuing it again at the same moment.
        try {
            if (!kel::sql::lookupFirst(own_.readTransaction(),
                                       "select ID from CHKPAY where ID = :ID", {{"ID", id}}))
                kel::sql::execute(own_.autocommit(),
                                  "insert into CHKPAY (ID, ACNT_ID, CHK_TYPE, KEYINTIME, AMOUNT, "
                                  "RATE, CURRAMT) values (:ID, 'A01', '0', :ID, 100, 1, 100)",
                                  {{"ID", id}});
        } catch (const kel::Error&) {
            return;
        }
        auto& data = window_->CDS_ChkPay;
        const std::string memo = nextMemo();
        bool saved = false;
        ++saves_.tried;
        doubles_.boxes.answer(kel::ui::DialogButton::Ok);
        run([&] {
            data.append();
            data.fieldByName("ID").setAsString(id);
            data.fieldByName("MEMO").setAsString(memo);
            for (auto* date : {window_->MaskRCVDATE, window_->MaskEXPDATE, window_->MaskADVDATE})
                date->setText("2007/10/01");
            data.post();
            saved = data.state() == kel::dataset::DatasetState::Browse;
        });
        if (!saved) return;
        ++saves_.done;
        log_ << "save " << id << " - " << memo << std::endl;
    }

    void remove(const std::string& id) {
        auto& data = window_->CDS_ChkPay;
        const std::string read = data.fieldByName("MEMO").asString();
        for (int i = 0; i < 2; ++i) doubles_.boxes.answer(kel::ui::DialogButton::Yes);
        doubles_.boxes.answer(kel::ui::DialogButton::Ok);
        ++deletions_.tried;
        run([&] { data.deleteRecord(); });
        // Gone from the list without a word of failure: the deletion was this clerk's.
        for (const auto& text : doubles_.boxes.texts())
            if (text.find("刪除") != std::string::npos && text.find("失敗") != std::string::npos)
                return;
        for (const auto& text : doubles_.boxes.texts())
            if (text == "此筆資料已被其他使用者刪除") return;
        if (data.locate("ID", kel::Value(id))) return;
        ++deletions_.done;
        log_ << "delete " << id << " " << read << std::endl;
    }

    void transfer(const std::string& id) {
        const auto start = Clock::now();
        ++transfers_.tried;
        try {
            kel::vorpane::transferVoucher(own_, id);
            ++transfers_.done;
        } catch (const kel::Error&) {
            // Refused or held: the transfer program would say so and write nothing.
        }
        longest_ = std::max(
            longest_, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
    }

    const std::string name_;
    std::mt19937 pick_;
    kel::test::TestContext doubles_;
    kel::sql::Connection own_;
    std::unique_ptr<TFormChkPayBk> window_;
    std::ofstream log_;
    int written_ = 0;
    std::chrono::milliseconds longest_{0};
    struct Count {
        int done = 0, tried = 0;
    };
    Count saves_, deletions_, transfers_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: clerk-worker FOLDER CLERK SECONDS SEED CHEQUES\n");
        return 2;
    }
    try {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        kel::ui::ensureApplication();
        const std::filesystem::path folder = argv[1];
        const auto until = Clock::now() + std::chrono::seconds(std::stoi(argv[3]));
        const uint32_t seed = std::stoul(argv[4]);
        const int cheques = std::stoi(argv[5]);
        Clerk clerk(folder, argv[2], seed);
        std::mt19937 pick(seed + 1);
        while (Clock::now() < until) clerk.round("W" + std::to_string(pick() % cheques + 1));
        clerk.finish();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clerk-worker: %s\n", e.what());
        return 1;
    }
}
