/*
 * Shows one report as a print preview and sends the same rendering to the printer or a PDF file.
 * Preview and printing both arrive at paintPreview through the preview widget's paint request, and
 * printing_ tells the two apart; saving bypasses the widget and calls writePdf. Each route hands
 * the painter a progress callback, through which the cancel button stops it between pages.
 */
#include "programs/lisquet/report_window.h"

#include <QFileDialog>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/core/error.h"

namespace kel::lisquet {
namespace {

// The progress of one painting of the report, in a dialog over the window that appears when
// the painting takes a while; its cancel button stops the painting at the next page.
class PaintProgress {
public:
    PaintProgress(QWidget* window, const QString& caption)
        : dialog_(caption, "取消", 0, 100, window) {
        dialog_.setWindowTitle("報表");
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(500);
    }

    // The callback holds a pointer to this object, which must therefore outlive the painting.
    PageProgress callback() {
        return [this](size_t done, size_t count) {
            // Percent of pages done: 3 of 7 gives 42. For a window-modal dialog setValue also
            // processes events, so a click on cancel is seen by the check that follows.
            dialog_.setValue(static_cast<int>(done * 100 / count));
            return !dialog_.wasCanceled();
        };
    }

private:
    QProgressDialog dialog_;
};

}  // namespace

ReportWindow::ReportWindow(Report report, QString pdfName, ui::MessageBoxes& boxes)
    : report_(std::move(report)), pdfName_(std::move(pdfName)), boxes_(boxes) {
    setWindowTitle("TFormLisquet");
    printer_.setPageLayout(reportPageLayout());
    // The job's name in the print queue.
    printer_.setDocName(QString::fromStdString(report_.documentName));
    preview_ = new QPrintPreviewWidget(&printer_, this);
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, &ReportWindow::paintPreview);

    auto* toolBar = new QToolBar(this);
    connect(toolBar->addAction("列印"), &QAction::triggered, this, &ReportWindow::printReport);
    connect(toolBar->addAction("存成PDF"), &QAction::triggered, this, &ReportWindow::saveAsPdf);
    toolBar->addSeparator();
    connect(toolBar->addAction("放大"), &QAction::triggered, preview_,
            [this] { preview_->zoomIn(); });
    connect(toolBar->addAction("縮小"), &QAction::triggered, preview_,
            [this] { preview_->zoomOut(); });
    connect(toolBar->addAction("整頁"), &QAction::triggered, preview_,
            &QPrintPreviewWidget::fitInView);
    toolBar->addSeparator();
    connect(toolBar->addAction("關閉"), &QAction::triggered, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(preview_);
    resize(820, 740);
}

void ReportWindow::paintPreview(QPrinter* printer) {
    PaintProgress progress(this, printing_ ? "正在列印報表…" : "正在產生報表預覽…");
    // Stays Failed when the painting throws, so the code after the catch does not take it for a
    // finished report.
    ReportPainter::Outcome outcome = ReportPainter::Outcome::Failed;
    try {
        outcome = ReportPainter(report_).paint(*printer, progress.callback());
    } catch (const Error& error) {
        boxes_.error(error.what());
        // Kept only for a preview: a failed print leaves the window open with the preview it
        // already shows.
        if (!printing_) failure_ = error.what();
    }
    if (outcome == ReportPainter::Outcome::Painted) return;
    if (printing_) {
        // Drops the print job, so that the pages painted before the stop are not printed.
        printer->abort();
    } else if (!failure_.empty() || outcome == ReportPainter::Outcome::Cancelled) {
        // Nothing to look at: the clerk stopped the report, or it could not be read. Closed once
        // the preview is done with its request.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void ReportWindow::printReport() {
    QPrintDialog dialog(&printer_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // print() emits paintRequested before it returns, so the flag has to be set around exactly
    // this call.
    printing_ = true;
    preview_->print();
    printing_ = false;
}

void ReportWindow::saveAsPdf() {
    const QString file = QFileDialog::getSaveFileName(this, "存成PDF", pdfName_, "PDF (*.pdf)");
    // An empty name means the clerk dismissed the dialog.
    if (file.isEmpty()) return;
    try {
        // Declared inside the try so that the progress dialog is gone before the error box opens.
        PaintProgress progress(this, "正在存成 PDF…");
        writePdf(report_, file, progress.callback());
    } catch (const Error& error) {
        boxes_.error(error.what());
    }
}

}  // namespace kel::lisquet
