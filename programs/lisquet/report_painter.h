#pragma once

#include <QString>
#include <functional>

#include "programs/lisquet/report.h"

class QPagedPaintDevice;
class QPainter;

namespace kel::lisquet {

// Told after each page painted; returns false to stop (the clerk cancelled).
using PageProgress = std::function<bool(size_t pagesDone, size_t pageCount)>;

// Lays a report out on the pages of a printer or a PDF writer and paints them, so the preview,
// the printout and the PDF are one rendering. A page is painted from its slice of the table
// alone, so a register of many lines costs each page only its own lines.
class ReportPainter {
public:
    explicit ReportPainter(const Report& report) : report_(report) {}

    enum class Outcome { Painted, Cancelled, Failed };
    // Paints every page. Failed: the device could not be painted on.
    Outcome paint(QPagedPaintDevice& device, const PageProgress& progress = {}) const;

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

// Refuses an output path that exists and is not a regular file, before any work: a FIFO would
// block the writer for good, a device would take the PDF elsewhere.
void requirePdfTarget(const QString& file);

// Writes the report as an A4 PDF into a temporary file beside `file`, renamed into place only
// once every page is written, so that `file` is either complete or untouched. False when
// `progress` cancelled; an Error saying what to fix when the file cannot be written.
bool writePdf(const Report& report, const QString& file, const PageProgress& progress = {});

}  // namespace kel::lisquet
