#pragma once

#include <vector>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/clock.h"
#include "support/settings_files.h"
#include "support/window_fixture.h"

namespace kel::test {

// The returned-cheque window's fixture, shared by every test file of the window: the window's
// fixture with departments, ledger accounts, a bank account, a supplier, three issued cheques
// (C100 complete, C200 mostly null, C300 on an unknown bank account) and two returned ones (B001
// with a voucher, B002 from another document); every settings file; the clock at 9:05:07.045 on
// 1 November 2007.
class ChequeWindow : public WindowFixture<forms::TFormChkPayBk> {
protected:
    static constexpr LocalTime kNow{2007, 11, 1, 9, 5, 7, 45};

    ChequeWindow() : WindowFixture("FormChkPayBk", "ID") {}
    void SetUp() override;

    // The issued cheque C100, every column filled.
    static const Row kChequeC100;

    void writeUser(const std::vector<UserRow>& rows);
};

}  // namespace kel::test
