#pragma once

#include <string>
#include <vector>

namespace kel::sql {
class Connection;
}

namespace kel::lisquet {

// A printable report as plain data, rendered alike for the preview, the printer and the PDF:
// a title with the print date, then label/value fields (one record), a table of lines (a
// register) and summary lines under the table. Text is UTF-8; amounts are already text, to the
// cent.
struct Report {
    struct Field {
        std::string label;
        std::string value;
        bool wide = false;  // takes a whole row (long texts)
    };
    struct Column {
        std::string title;
        double width;         // share of the table's width
        bool number = false;  // right-aligned
    };

    std::string title;
    std::string printDate;  // "YYYY/MM/DD"
    std::vector<Field> fields;
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;  // one text per column
    std::vector<std::string> summary;
};

// The window names the report program knows; the returned-cheque window is "FormChkPayBk".
bool knowsWindow(const std::string& windowName);

// The report of one returned cheque, read in the connection's current transaction. A cheque
// number not in the register is an Error saying so.
Report chequeReport(sql::Connection& connection, const std::string& chequeNumber,
                    const std::string& printDate);

// The register of all returned cheques, one line each in the order of their entry time, with
// their count and the total of their local amounts.
Report registerReport(sql::Connection& connection, const std::string& printDate);

// A cheque status in words: "0" 未兌, "2" 已兌, "5" 退票; another code as it stands.
std::string statusText(const std::string& code);

}  // namespace kel::lisquet
