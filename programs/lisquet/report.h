#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kel::sql {
class Connection;
}

namespace kel::lisquet {

// The lines of a report's table, read as its pages are painted and never all held. Each painting
// reads them afresh: start() tells how many lines there will be, next() gives them in that order,
// and summary() the lines under the table once the last was read. Text is UTF-8; amounts are
// already text, to the cent. Reading errors are Errors saying what to fix.
class ReportLines {
public:
    virtual ~ReportLines() = default;
    virtual size_t start() = 0;
    // The next line, one text per column; false after the last.
    virtual bool next(std::vector<std::string>& cells) = 0;
    // How many lines summary() gives, known before any line is read.
    virtual size_t summaryLineCount() const = 0;
    virtual std::vector<std::string> summary() const = 0;
};

// A printable report, rendered alike for the preview, the printer and the PDF: a title with the
// print date, then label/value fields (one record) or a table of lines (a register) with summary
// lines under it. Text is UTF-8; amounts are already text, to the cent.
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
    std::string documentName;  // the print job's name, as a print queue lists it
    std::string printDate;     // "YYYY/MM/DD"
    std::vector<Field> fields;
    std::vector<Column> columns;
    std::shared_ptr<ReportLines> lines;  // the table's lines, with its summary
};

// The window names the report program knows; the returned-cheque window is "FormChkPayBk".
bool knowsWindow(const std::string& windowName);

// The report of one returned cheque, read with its names and voucher in one statement. A cheque
// number not in the register, or longer than any, is an Error saying so.
Report chequeReport(sql::Connection& connection, const std::string& chequeNumber,
                    const std::string& printDate);

// The register of all returned cheques, one line each in the order of their entry time, with
// their count and the total of their local amounts. Each painting reads the lines on
// `connection` in a snapshot of its own, so that they agree with their count; the connection
// must outlive the report.
Report registerReport(sql::Connection& connection, const std::string& printDate);

// A cheque status in words: "0" 未兌, "2" 已兌, "5" 退票; another code as it stands.
std::string statusText(const std::string& code);

}  // namespace kel::lisquet
