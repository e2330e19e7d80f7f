#include "programs/lisquet/report_painter.h"

#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/error.h"
#include "platform/ui/skin.h"

namespace kel::lisquet {
namespace {

// Sizes in points: the painter is scaled so that one unit is one point on any device.
constexpr double kLabelWidth = 64;
constexpr double kPadding = 4;
constexpr double kGap = 10;
constexpr int kTitleSize = 18, kTextSize = 11, kTableSize = 9;
// A record's longest values (memo, names) fit in this many lines at the report's widths.
constexpr qsizetype kMaxValueLines = 4;
// Shaped cells kept at most: about two pages' worth of distinct texts.
constexpr qsizetype kMaxShapedCells = 1024;

// The Ming face of the designs, which the fonts file maps to the installed Ming font.
QFont reportFont(int size, bool bold = false) {
    return ui::designFont("新細明體", size, bold);
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

double lineHeight(int size) {
    return QFontMetricsF(reportFont(size)).height() + 2 * kPadding;
}

// Register lines are set closer than the fields, so that a page holds more of them.
double tableRowHeight() {
    return QFontMetricsF(reportFont(kTableSize)).height() * 1.4;
}

// Matches how far paintPage moves down for the title, the date and half a gap; if the two differ,
// table lines run into the footer or leave room unused.
double headerHeight() {
    return lineHeight(kTitleSize) + lineHeight(kTextSize) + kGap / 2;
}

double footerHeight() {
    return lineHeight(kTableSize);
}

// The fields laid out two to a row; a wide field has a row of its own.
std::vector<std::vector<const Report::Field*>> fieldRows(const Report& report) {
    // Fields A, B, a wide C and D give the rows [A, B], [C], [D]: D may not join C, because a wide
    // field fills its row. The pointers refer into report.fields, so they hold only while that
    // vector is unchanged.
    std::vector<std::vector<const Report::Field*>> rows;
    for (const auto& field : report.fields) {
        if (field.wide || rows.empty() || rows.back().size() == 2 || rows.back().front()->wide)
            rows.push_back({&field});
        else
            rows.back().push_back(&field);
    }
    return rows;
}

// A value as the lines it takes in a box `width` wide: wrapped at blanks where it can and
// anywhere where it must, so that a long word or number stays inside its box; past
// kMaxValueLines the last line ends in "…", so that no record outgrows its page.
QStringList valueLines(const std::string& value, double width) {
    const QFont font = reportFont(kTextSize);
    QString text = qt(value);
    // QTextLayout breaks at the Unicode line separator, not at '\n'. Removing '\r' as well makes a
    // "\r\n" count as one break.
    text.replace('\n', QChar::LineSeparator);
    text.remove('\r');
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With three lines already taken, the fourth receives all the remaining text, its own
        // breaks turned into blanks, and is shortened only if that is too wide.
        if (lines.size() == kMaxValueLines - 1) {
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, ' ');
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // The line's text includes the separator that ended it, which must not be drawn.
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    // An empty value still counts as one line, so that its box is measured and drawn like the
    // others.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

double valueLineHeight() {
    return QFontMetricsF(reportFont(kTextSize)).height();
}

// The inner width of a value's box.
double valueWidth(const Report::Field& field, double width) {
    // On a page 510 points wide, a field sharing its row gets 510 / 2 - 64 - 8 = 183 points and a
    // wide one 438. Measuring and drawing both wrap at this width, which keeps their line counts
    // equal.
    return (field.wide ? width : width / 2) - kLabelWidth - 2 * kPadding;
}

double valueHeight(const Report::Field& field, double width) {
    const auto lines = valueLines(field.value, valueWidth(field, width));
    return std::max(static_cast<double>(lines.size()) * valueLineHeight() + 2 * kPadding,
                    lineHeight(kTextSize));
}

// The height of one row of fields: its tallest value.
double fieldRowHeight(const std::vector<const Report::Field*>& row, double width) {
    double height = 0;
    for (const auto* field : row) height = std::max(height, valueHeight(*field, width));
    return height;
}

}  // namespace

// The distance paintFields moves down, computed without drawing, so that paginate can reserve it
// on the first page.
double ReportPainter::fieldsHeight(double width) const {
    double height = 0;
    for (const auto& row : fieldRows(report_)) height += fieldRowHeight(row, width);
    return height;
}

std::vector<ReportPainter::Page> ReportPainter::paginate(double pageWidth, double pageHeight,
                                                         size_t rowCount) const {
    const double body = pageHeight - headerHeight() - footerHeight();
    const double rowHeight = tableRowHeight();
    const size_t summaryLines = report_.lines ? report_.lines->summaryLineCount() : 0;
    const double summaryHeight = kGap + static_cast<double>(summaryLines) * lineHeight(kTextSize);
    std::vector<Page> pages;
    size_t row = 0;
    while (true) {
        Page page;
        page.firstRow = page.endRow = row;
        page.fields = pages.empty() && !report_.fields.empty();
        double room = body - (page.fields ? fieldsHeight(pageWidth) + kGap : 0);
        if (!report_.columns.empty()) {
            room -= rowHeight;  // the column titles
            size_t fit = room > 0 ? static_cast<size_t>(room / rowHeight) : 0;
            if (fit == 0 && !page.fields) fit = 1;  // a tiny page still moves on
            page.endRow = std::min(rowCount, row + fit);
            room -= static_cast<double>(page.endRow - row) * rowHeight;
            row = page.endRow;
            page.tableHeader = page.endRow > page.firstRow || pages.empty();
        }
        const bool rowsDone = row == rowCount;
        const bool emptyPage = page.endRow == page.firstRow && !page.fields;
        page.summary = rowsDone && summaryLines > 0 && (room >= summaryHeight || emptyPage);
        pages.push_back(page);
        if (rowsDone && (page.summary || summaryLines == 0)) return pages;
    }
}

ReportPainter::Outcome ReportPainter::paint(QPagedPaintDevice& device,
                                            const PageProgress& progress) {
    QPainter painter;
    if (!painter.begin(&device)) return Outcome::Failed;
    const double scaleX = device.logicalDpiX() / 72.0, scaleY = device.logicalDpiY() / 72.0;
    painter.scale(scaleX, scaleY);
    const double width = device.width() / scaleX, height = device.height() / scaleY;
    const auto pages = paginate(width, height, report_.lines ? report_.lines->start() : 0);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) device.newPage();
        paintPage(painter, width, height, pages[i], i + 1, pages.size());
        if (progress && !progress(i + 1, pages.size())) {
            painter.end();
            return Outcome::Cancelled;
        }
    }
    return painter.end() ? Outcome::Painted : Outcome::Failed;
}

void ReportPainter::paintPage(QPainter& painter, double pageWidth, double pageHeight,
                              const Page& page, size_t pageNumber, size_t pageCount) {
    painter.setPen(QPen(Qt::black, 0.5));
    painter.setFont(reportFont(kTitleSize, true));
    double top = 0;
    painter.drawText(QRectF(0, top, pageWidth, lineHeight(kTitleSize)), Qt::AlignCenter,
                     qt(report_.title));
    top += lineHeight(kTitleSize);
    painter.setFont(reportFont(kTextSize));
    painter.drawText(QRectF(0, top, pageWidth, lineHeight(kTextSize)),
                     Qt::AlignRight | Qt::AlignVCenter, qt("列印日期：" + report_.printDate));
    top += lineHeight(kTextSize) + kGap / 2;

    if (page.fields) top = paintFields(painter, top, pageWidth) + kGap;
    if (page.tableHeader) {
        std::vector<std::string> titles;
        for (const auto& column : report_.columns) titles.push_back(column.title);
        top = paintTableRow(painter, top, pageWidth, titles, true);
    }
    for (size_t row = page.firstRow; row < page.endRow && report_.lines->next(cells_); ++row)
        top = paintTableRow(painter, top, pageWidth, cells_, false);
    if (page.summary) {
        top += kGap;
        painter.setFont(reportFont(kTextSize));
        for (const auto& line : report_.lines->summary()) {
            painter.drawText(QRectF(0, top, pageWidth, lineHeight(kTextSize)),
                             Qt::AlignRight | Qt::AlignVCenter, qt(line));
            top += lineHeight(kTextSize);
        }
    }

    painter.setFont(reportFont(kTableSize));
    painter.drawText(QRectF(0, pageHeight - footerHeight(), pageWidth, footerHeight()),
                     Qt::AlignCenter, QString("第 %1 頁，共 %2 頁").arg(pageNumber).arg(pageCount));
}

double ReportPainter::paintFields(QPainter& painter, double top, double width) const {
    painter.setFont(reportFont(kTextSize));
    for (const auto& row : fieldRows(report_)) {
        // Both fields of a row take the height of the taller one, so that their boxes line up.
        const double height = fieldRowHeight(row, width);
        double left = 0;
        for (const auto* field : row) {
            const double cellWidth = field->wide ? width : width / 2;
            const QRectF label(left, top, kLabelWidth, height);
            const QRectF value(left + kLabelWidth, top, cellWidth - kLabelWidth, height);
            painter.fillRect(label, QColor(235, 235, 235));
            painter.drawRect(label);
            painter.drawRect(value);
            painter.drawText(label.adjusted(kPadding, 0, -kPadding, 0),
                             Qt::AlignLeft | Qt::AlignVCenter, qt(field->label));
            const auto lines = valueLines(field->value, valueWidth(*field, width));
            double lineTop =
                top + (height - static_cast<double>(lines.size()) * valueLineHeight()) / 2;
            for (const QString& line : lines) {
                painter.drawText(QRectF(value.left() + kPadding, lineTop, valueWidth(*field, width),
                                        valueLineHeight()),
                                 Qt::AlignLeft | Qt::AlignVCenter, line);
                lineTop += valueLineHeight();
            }
            left += cellWidth;
        }
        top += height;
    }
    return top;
}

double ReportPainter::paintTableRow(QPainter& painter, double top, double width,
                                    const std::vector<std::string>& cells, bool header) {
    double shares = 0;
    for (const auto& column : report_.columns) shares += column.width;
    const double height = tableRowHeight();
    const QFont font = reportFont(kTableSize, header);
    if (header) painter.fillRect(QRectF(0, top, width, height), QColor(235, 235, 235));
    double left = 0;
    for (size_t i = 0; i < report_.columns.size() && i < cells.size(); ++i) {
        const auto& column = report_.columns[i];
        const double cellWidth = width * column.width / shares;
        const double textWidth = cellWidth - 2 * kPadding;
        if (!cells[i].empty()) {
            const ShapedCell& cell = shapedCell(cells[i], font, textWidth);
            const double x = left + kPadding + (column.number ? textWidth - cell.width : 0);
            const QPointF at(x, top + (height - cell.height) / 2);
            for (const QGlyphRun& glyphs : cell.glyphs) painter.drawGlyphRun(at, glyphs);
        }
        left += cellWidth;
    }
    painter.drawLine(QPointF(0, top + height), QPointF(width, top + height));
    if (header) painter.drawLine(QPointF(0, top), QPointF(width, top));
    return top + height;
}

// Shaped once: laid out on one line, and only when it is wider than its cell elided and laid out
// again.
const ReportPainter::ShapedCell& ReportPainter::shapedCell(const std::string& text,
                                                           const QFont& font, double width) {
    CellKey key{qt(text), width, font.bold()};
    if (auto found = shapedCells_.constFind(key); found != shapedCells_.cend()) return *found;
    if (shapedCells_.size() >= kMaxShapedCells) shapedCells_.clear();
    auto shape = [&](const QString& text) {
        QTextLayout layout(text, font);
        QTextOption oneLine;
        oneLine.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(oneLine);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(width);
        layout.endLayout();
        return ShapedCell{layout.glyphRuns(), line.naturalTextWidth(), line.height()};
    };
    ShapedCell cell = shape(key.text);
    if (cell.width > width)
        cell = shape(QFontMetricsF(font).elidedText(key.text, Qt::ElideRight, width));
    return *shapedCells_.insert(std::move(key), std::move(cell));
}

QPageLayout reportPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

void requirePdfTarget(const QString& file) {
    if (file == kStandardOutput) return;
    const QFileInfo target(file);
    if (target.exists() && !target.isFile())
        throw Error("輸出檔 " + file.toStdString() +
                    " 已存在且不是一般檔案 (例如資料夾、裝置或具名管道)，請改用其他檔名");
}

namespace {

// A PDF that cannot be written, and why.
using WriteFailure = std::function<Error(const std::string& why)>;

constexpr const char* kDiskFull = "寫入失敗，磁碟可能已滿；請清出空間或改存到其他位置";

// Writes through to a file and remembers a write that did not take all its bytes: a file that
// meets a full disk takes part of a write and reports no error, and the PDF writer does not look
// at what its writes return.
class CheckedWrites : public QIODevice {
public:
    explicit CheckedWrites(QFileDevice& file) : file_(file) { open(QIODevice::WriteOnly); }
    bool allWritten() const { return allWritten_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        const qint64 written = file_.write(data, length);
        if (written != length) allWritten_ = false;
        return written;
    }

private:
    QFileDevice& file_;
    bool allWritten_ = true;
};

// Paints the report as an A4 PDF into `file`, every byte of it on the disk; false when
// `progress` cancelled.
bool paintPdf(const Report& report, QFileDevice& file, const PageProgress& progress,
              const WriteFailure& cannotWrite) {
    CheckedWrites output(file);
    {
        QPdfWriter writer(&output);
        writer.setTitle(qt(report.title));
        writer.setPageLayout(reportPageLayout());
        switch (ReportPainter(report).paint(writer, progress)) {
            case ReportPainter::Outcome::Cancelled:
                return false;
            case ReportPainter::Outcome::Failed:
                throw cannotWrite("無法產生 PDF，請確認磁碟空間後再試一次");
            case ReportPainter::Outcome::Painted:
                break;
        }
    }
    // The file's buffer meets a full disk only as it is flushed, and the disk may refuse blocks
    // as they are synced.
    if (!output.allWritten() || !file.flush() || file.error() != QFileDevice::NoError ||
        fsync(file.handle()) != 0)
        throw cannotWrite(kDiskFull);
    return true;
}

// The PDF to standard output, only once it is complete: painted into a temporary file first.
bool writePdfToStandardOutput(const Report& report, const PageProgress& progress) {
    const WriteFailure cannotWrite = [](const std::string& why) {
        return Error("PDF 未輸出，無法寫入暫存資料夾 " + QDir::tempPath().toStdString() + "：" +
                     why);
    };
    QTemporaryFile whole;
    if (!whole.open()) throw cannotWrite("無法建立暫存檔，請確認該資料夾存在且可以寫入");
    if (!paintPdf(report, whole, progress, cannotWrite)) return false;
    if (!whole.seek(0)) throw cannotWrite(kDiskFull);
    char buffer[1 << 16];
    for (qint64 read; (read = whole.read(buffer, sizeof buffer)) > 0;) {
        for (qint64 done = 0; done < read;) {
            const ssize_t sent = ::write(STDOUT_FILENO, buffer + done, read - done);
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0)
                throw Error(std::string("PDF 未能完整寫到標準輸出：") + std::strerror(errno) +
                            "；請確認接收的程式或檔案");
            done += sent;
        }
    }
    return true;
}

}  // namespace

bool writePdf(const Report& report, const QString& file, const PageProgress& progress) {
    requirePdfTarget(file);
    if (file == kStandardOutput) return writePdfToStandardOutput(report, progress);
    const WriteFailure cannotWrite = [&](const std::string& why) {
        return Error("無法寫入 PDF 檔 " + file.toStdString() + "：" + why);
    };
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly))
        throw cannotWrite("無法在該資料夾建立檔案，請確認資料夾存在且可以寫入");
    // Without a commit the temporary file goes when `output` does.
    if (!paintPdf(report, output, progress, cannotWrite)) return false;
    if (!output.commit()) throw cannotWrite(kDiskFull);
    return true;
}

}  // namespace kel::lisquet
