#pragma once

#include <QPrinter>
#include <QString>
#include <QWidget>

#include "programs/lisquet/report.h"

class QPrintPreviewWidget;

namespace kel::lisquet {

// The report program's window "TFormLisquet" (the title the returned-cheque window looks for
// before it starts a second report): a print preview of one report, with buttons to print it
// and to save it as PDF.
class ReportWindow : public QWidget {
public:
    // pdfName: the file name the save dialog proposes.
    ReportWindow(Report report, QString pdfName);

    QPrintPreviewWidget* preview() const { return preview_; }

private:
    void printReport();
    void saveAsPdf();

    Report report_;
    QString pdfName_;
    QPrinter printer_;
    QPrintPreviewWidget* preview_;
};

}  // namespace kel::lisquet
