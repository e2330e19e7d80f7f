/*
 * Fills the database and settings folder that each test of the window starts from. SetUp runs the
 * base fixture, fixes the clock, inserts the lookup rows, then the issued and returned cheques and
 * one voucher, and ends with the settings files. The rows refer to each other by plain codes, some
 * of which deliberately match nothing, so changing a code here can turn a found lookup into a
 * missing one.
 */
#include "cheque_window.h"

namespace kel::test {

// ACNT_NO and BANK_NAME differ from those of account A01 in BANK_ACCOUNT, so a test can tell the
// cheque's own copy from a looked-up value. CURRAMT is likewise not the product of the others:
// 100.0 at 32.5 would give 3250, not 3200.
const ChequeWindow::Row ChequeWindow::kChequeC100 = {
    {"ID", "C100"},
    {"EXPDATE", "2007/12/31"},
    {"ADVDATE", "2007/12/25"},
    {"PROVIDER_ID", "P01"},
    {"PROVIDER_NAME", "大同五金"},
    {"CHKTITLE", "大同五金行"},
    {"RCVDATE", "2007/10/01"},
    {"ACNT_ID", "A01"},
    {"ACNT_NO", "999-999"},
    {"BANK_NAME", "第一銀行"},
    {"MONEY_ID", "USD"},
    {"RATE", 32.5},
    {"AMOUNT", 100.0},
    {"CURRAMT", 3200.0},
    {"KIND", "01"},
    {"TITLE", "N"},
    {"BACK", "Y"},
    {"DRAW", "N"},
    {"MEMO", "備註一"},
    {"EMPLOYEE_ID", "E9"},
    {"AGREE", "M1"},
    {"ACCCNT", "1"},
    {"DPTNO", "0001"},
    {"ACCDESC", "摘要"},
    {"SRCBASNO", "S1"},
    {"CHK_TYPE", "2"},
    {"CHG_DATE", "2007/10/02"},
    {"PRNIMMED", "Y"},
    {"PRNONCE", int64_t{3}},
    {"ACCNO", "2101"},
    {"ACCGEN", "1"},
    {"KEYINTIME", "20071001080000123"},
    {"DEP_NO", "D02"},
    {"TAR_ACCNO", "2101"},
};

void ChequeWindow::SetUp() {
    WindowFixture::SetUp();
    doubles.clock.fix(kNow);

    insert("ACC_DEPART", {{"DEP_NO", "D01"}, {"DEP_NAME", "財務部"}});
    insert("ACC_DEPART", {{"DEP_NO", "D02"}, {"DEP_NAME", "業務部"}});
    insert("ACC_KIND", {{"ACC_NO", "1101"}, {"ACC_NAME", "現金"}});
    insert("ACC_KIND", {{"ACC_NO", "2101"}, {"ACC_NAME", "應付票據"}});
    // An account that exists but is given no name, unlike 8888 on B002, which has no row at all.
    insert("ACC_KIND", {{"ACC_NO", "9999"}});
    insert("BANK_ACCOUNT", {{"ACNT_ID", "A01"}, {"ACNT_NO", "012-345"}, {"BANK_NAME", "臺灣銀行"}});
    insert("PROVIDER", {{"PROVIDER_ID", "P01"},
                        {"PROVIDER_NAME", "大同五金"},
                        {"PAGE_TITLE1", "大同五金股份有限公司"},
                        {"PAGE_TITLE2", "大同五金行"}});
    insert("CHKPAY", kChequeC100);
    insert("CHKPAY", {{"ID", "C200"}, {"ACNT_ID", "A01"}, {"KEYINTIME", "20071002080000000"}});
    insert("CHKPAY", {{"ID", "C300"},
                      {"ACNT_ID", "ZZ"},
                      {"EXPDATE", "2007/12/31"},
                      {"KEYINTIME", "20071003080000000"}});
    insert("CHKPAYBK", {{"ID", "B001"},
                        {"KEYINTIME", "2007010100000000"},
                        {"DEP_NO", "D01"},
                        {"TAR_ACCNO", "1101"},
                        {"PROVIDER_ID", "P01"},
                        {"CHK_TYPE", "5"}});
    // Neither DX nor 8888 has a row above, so both lookups miss. The three dates all differ, which
    // shows up any mix-up between them.
    insert("CHKPAYBK", {{"ID", "B002"},
                        {"KEYINTIME", "2007010200000000"},
                        {"SOURCEID", "X1"},
                        {"DEP_NO", "DX"},
                        {"TAR_ACCNO", "8888"},
                        {"CHK_TYPE", "1"},
                        {"RCVDATE", "2007/01/02"},
                        {"EXPDATE", "2007/02/03"},
                        {"ADVDATE", "2007/03/04"}});
    // SOURCE_ID ties the voucher to returned cheque B001.
    insert("ACC_MAIN", {{"MASTERBILLID", "V001"},
                        {"SOURCE_ID", "B001"},
                        {"SOURCE_FLAG", "Y"},
                        {"REMARK", "退票傳票"}});

    folder.writeFile("Kelmora.ini", "[privite]\r\nUSERID=U01\r\n");
    // Department D01 and account 1101 both exist in the rows above.
    writeUser({{"D01", "Y", "1101"}});
}

void ChequeWindow::writeUser(const std::vector<UserRow>& rows) {
    writeUserFile(folder.path() / "Kelmora.dat", rows);
}

}  // namespace kel::test
