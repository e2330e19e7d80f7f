#pragma once

#include <QString>

#include "programs/lisquet/report.h"

class QPagedPaintDevice;
class QPainter;

namespace kel::lisquet {

// Lays a report out on the pages of a printer or a PDF writer and paints them, so the preview,
// the printout and the PDF are one rendering. A page is painted from its slice of the table
// alone, so a register of many lines costs each page only its own lines.
class ReportPainter {
public:
    explicit ReportPainter(const Report& report) : report_(report) {}

    // Paints every page; false when the device cannot be painted on (a file not writable).
    bool paint(QPagedPaintDevice& device) const;

private:
    struct Page {
        size_t firstRow = 0, endRow = 0;  // the table lines on the page
        bool fields = false;              // the record's fields (first page)
        bool tableHeader = false;
        bool summary = false;
    };
    std::vector<Page> paginate(double pageWidth, double pageHeight) const;
    double fieldsHeight(double width) const;
    void paintPage(QPainter& painter, double pageWidth, double pageHeight, const Page& page,
                   size_t pageNumber, size_t pageCount) const;
    double paintFields(QPainter& painter, double top, double width) const;
    double paintTableRow(QPainter& painter, double top, double width,
                         const std::vector<std::string>& cells, bool header) const;

    const Report& report_;
};

// Writes the report as an A4 PDF file; an Error when the file cannot be written.
void writePdf(const Report& report, const QString& file);

}  // namespace kel::lisquet
