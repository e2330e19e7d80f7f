#include "programs/lisquet/report_painter.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

#include "platform/core/error.h"
#include "platform/ui/skin.h"

namespace kel::lisquet {
namespace {

// Sizes in points: the painter is scaled so that one unit is one point on any device.
constexpr double kLabelWidth = 64;
constexpr double kPadding = 4;
constexpr double kGap = 10;
constexpr int kTitleSize = 18, kTextSize = 11, kTableSize = 9;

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

double headerHeight() {
    return lineHeight(kTitleSize) + lineHeight(kTextSize) + kGap / 2;
}

double footerHeight() {
    return lineHeight(kTableSize);
}

// The fields laid out two to a row; a wide field has a row of its own.
std::vector<std::vector<const Report::Field*>> fieldRows(const Report& report) {
    std::vector<std::vector<const Report::Field*>> rows;
    for (const auto& field : report.fields) {
        if (field.wide || rows.empty() || rows.back().size() == 2 || rows.back().front()->wide)
            rows.push_back({&field});
        else
            rows.back().push_back(&field);
    }
    return rows;
}

double valueHeight(const QString& text, double width) {
    QFontMetricsF metrics(reportFont(kTextSize));
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, width - 2 * kPadding, 1e6), Qt::TextWordWrap, text);
    return std::max(bounds.height() + 2 * kPadding, lineHeight(kTextSize));
}

// The height of one row of fields: its tallest value.
double fieldRowHeight(const std::vector<const Report::Field*>& row, double width) {
    const double cellWidth = width / 2 - kLabelWidth;
    double height = 0;
    for (const auto* field : row)
        height = std::max(
            height, valueHeight(qt(field->value), field->wide ? width - kLabelWidth : cellWidth));
    return height;
}

}  // namespace

double ReportPainter::fieldsHeight(double width) const {
    double height = 0;
    for (const auto& row : fieldRows(report_)) height += fieldRowHeight(row, width);
    return height;
}

std::vector<ReportPainter::Page> ReportPainter::paginate(double pageWidth,
                                                         double pageHeight) const {
    const double body = pageHeight - headerHeight() - footerHeight();
    const double rowHeight = tableRowHeight();
    const double summaryHeight =
        kGap + static_cast<double>(report_.summary.size()) * lineHeight(kTextSize);
    const size_t rowCount = report_.rows.size();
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
        page.summary = rowsDone && !report_.summary.empty() && (room >= summaryHeight || emptyPage);
        pages.push_back(page);
        if (rowsDone && (page.summary || report_.summary.empty())) return pages;
    }
}

bool ReportPainter::paint(QPagedPaintDevice& device) const {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    const double scaleX = device.logicalDpiX() / 72.0, scaleY = device.logicalDpiY() / 72.0;
    painter.scale(scaleX, scaleY);
    const double width = device.width() / scaleX, height = device.height() / scaleY;
    const auto pages = paginate(width, height);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) device.newPage();
        paintPage(painter, width, height, pages[i], i + 1, pages.size());
    }
    return painter.end();
}

void ReportPainter::paintPage(QPainter& painter, double pageWidth, double pageHeight,
                              const Page& page, size_t pageNumber, size_t pageCount) const {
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
    for (size_t row = page.firstRow; row < page.endRow; ++row)
        top = paintTableRow(painter, top, pageWidth, report_.rows[row], false);
    if (page.summary) {
        top += kGap;
        painter.setFont(reportFont(kTextSize));
        for (const auto& line : report_.summary) {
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
            painter.drawText(value.adjusted(kPadding, kPadding, -kPadding, -kPadding),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, qt(field->value));
            left += cellWidth;
        }
        top += height;
    }
    return top;
}

double ReportPainter::paintTableRow(QPainter& painter, double top, double width,
                                    const std::vector<std::string>& cells, bool header) const {
    double shares = 0;
    for (const auto& column : report_.columns) shares += column.width;
    const double height = tableRowHeight();
    const QFont font = reportFont(kTableSize, header);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    if (header) painter.fillRect(QRectF(0, top, width, height), QColor(235, 235, 235));
    double left = 0;
    for (size_t i = 0; i < report_.columns.size() && i < cells.size(); ++i) {
        const auto& column = report_.columns[i];
        const double cellWidth = width * column.width / shares;
        const QRectF text(left + kPadding, top, cellWidth - 2 * kPadding, height);
        const auto align = column.number ? Qt::AlignRight : Qt::AlignLeft;
        painter.drawText(text, align | Qt::AlignVCenter,
                         metrics.elidedText(qt(cells[i]), Qt::ElideRight, text.width()));
        left += cellWidth;
    }
    painter.drawLine(QPointF(0, top + height), QPointF(width, top + height));
    if (header) painter.drawLine(QPointF(0, top), QPointF(width, top));
    return top + height;
}

void writePdf(const Report& report, const QString& file) {
    QPdfWriter writer(file);
    writer.setTitle(qt(report.title));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    if (!ReportPainter(report).paint(writer))
        throw Error(format("Cannot write the file '%s'", file.toStdString()));
}

}  // namespace kel::lisquet
