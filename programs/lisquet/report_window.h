#pragma once

#include <QPrinter>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/ui/message_boxes.h"
#include "programs/lisquet/report.h"
#include "programs/lisquet/report_painter.h"

class QPrintPreviewWidget;

namespace kel::lisquet {

// The report program's window "TFormLisquet" (the title the returned-cheque window looks for
// before it starts a second report): a print preview of one report, with buttons to print it
// and to save it as PDF. Laying out a long report shows its progress in a dialog whose cancel
// button stops it: a cancelled preview closes the window, a cancelled print or save writes
// nothing. A report that cannot be read or painted is an error box, and the window closes.
class ReportWindow : public QWidget {
public:
    // pdfName: the file name the save dialog proposes; boxes show why a save failed.
    ReportWindow(Report report, QString pdfName, ui::MessageBoxes& boxes);

    QPrintPreviewWidget* preview() const { return preview_; }
    // What the preview lays out for and prints on, its job named after the report.
    const QPrinter& printer() const { return printer_; }
    // Why the report could not be shown, which closed the window; empty when it was shown.
    const std::string& failure() const { return failure_; }

private:
    void paintPreview(QPrinter* printer);
    void printReport();
    void saveAsPdf();

    Report report_;
    QString pdfName_;
    ui::MessageBoxes& boxes_;
    QPrinter printer_;
    QPrintPreviewWidget* preview_;
    bool printing_ = false;  // the preview's paint request is for the printer
    std::string failure_;
};

}  // namespace kel::lisquet
