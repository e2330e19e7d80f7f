#pragma once

#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <functional>

#include "programs/lisquet/report.h"

class QPagedPaintDevice;
class QPainter;

namespace kel::lisquet {

// Told after each page painted; returns false to stop (the clerk cancelled).
using PageProgress = std::function<bool(size_t pagesDone, size_t pageCount)>;

// Lays a report out on the pages of a printer or a PDF writer and paints them, so the preview,
// the printout and the PDF are one rendering. The table's lines are read as their pages are
// painted, so a register of many lines holds one line at a time.
class ReportPainter {
public:
    explicit ReportPainter(const Report& report) : report_(report) {}

    enum class Outcome { Painted, Cancelled, Failed };
    // Paints every page. Failed: the device could not be painted on. An error reading the lines
    // ends the painting and is thrown on.
    Outcome paint(QPagedPaintDevice& device, const PageProgress& progress = {});

private:
    struct Page {
        size_t firstRow = 0, endRow = 0;  // the table lines on the page
        bool fields = false;              // the record's fields (first page)
        bool tableHeader = false;
        bool summary = false;
    };
    // A cell's text shaped for its width: elided when it did not fit.
    struct ShapedCell {
        QList<QGlyphRun> glyphs;
        double width = 0, height = 0;
    };
    struct CellKey {
        QString text;
        double width;
        bool bold;
        bool operator==(const CellKey&) const = default;
        friend size_t qHash(const CellKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.text, key.width, key.bold);
        }
    };

    std::vector<Page> paginate(double pageWidth, double pageHeight, size_t rowCount) const;
    double fieldsHeight(double width) const;
    void paintPage(QPainter& painter, double pageWidth, double pageHeight, const Page& page,
                   size_t pageNumber, size_t pageCount);
    double paintFields(QPainter& painter, double top, double width) const;
    double paintTableRow(QPainter& painter, double top, double width,
                         const std::vector<std::string>& cells, bool header);
    const ShapedCell& shapedCell(const std::string& text, const QFont& font, double width);

    const Report& report_;
    // Shaped cells by text and width: a register repeats its dates, names and accounts. Bounded,
    // so that memory stays flat however long the register.
    QHash<CellKey, ShapedCell> shapedCells_;
    std::vector<std::string> cells_;  // the line being painted
};

// The page every report is laid out on: A4 upright with margins of 15 mm.
QPageLayout reportPageLayout();

// The output file name that stands for standard output.
inline const QString kStandardOutput = QStringLiteral("-");

// Refuses an output path that exists and is not a regular file, before any work: a FIFO would
// block the writer for good, a device would take the PDF elsewhere.
void requirePdfTarget(const QString& file);

// Writes the report as an A4 PDF into a temporary file beside `file`, renamed into place only
// once every page is written and on the disk, so that `file` is either complete or untouched.
// To standard output ("-") it goes only once complete. False when `progress` cancelled; an Error
// saying what to fix when the file cannot be written.
bool writePdf(const Report& report, const QString& file, const PageProgress& progress = {});

}  // namespace kel::lisquet
