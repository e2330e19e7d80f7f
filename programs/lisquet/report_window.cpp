#include "programs/lisquet/report_window.h"

#include <QFileDialog>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/core/error.h"
#include "platform/ui/message_boxes.h"
#include "programs/lisquet/report_painter.h"

namespace kel::lisquet {

ReportWindow::ReportWindow(Report report, QString pdfName)
    : report_(std::move(report)), pdfName_(std::move(pdfName)) {
    setWindowTitle("TFormLisquet");
    printer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    preview_ = new QPrintPreviewWidget(&printer_, this);
    connect(preview_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { ReportPainter(report_).paint(*printer); });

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

void ReportWindow::printReport() {
    QPrintDialog dialog(&printer_, this);
    if (dialog.exec() == QDialog::Accepted) preview_->print();
}

void ReportWindow::saveAsPdf() {
    const QString file = QFileDialog::getSaveFileName(this, "存成PDF", pdfName_, "PDF (*.pdf)");
    if (file.isEmpty()) return;
    try {
        writePdf(report_, file);
    } catch (const Error& error) {
        ui::messageBoxes().error(error.what());
    }
}

}  // namespace kel::lisquet
