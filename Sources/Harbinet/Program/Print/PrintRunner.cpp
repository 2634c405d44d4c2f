// Puts a laid-out page on paper.
#include "Program/Print/PrintRunner.h"

#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QWidget>
#include <algorithm>

namespace harbinet {

void PrintRunner::render(const std::vector<QWidget*>& pages, QPrinter& printer, const Progress& progress) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        return; // the printer refused the job (a file that cannot be written, say)
    }
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    bool first = true;
    int done = 0;
    for (QWidget* page : pages) {
        const QSizeF size = page->size();
        if (size.isEmpty()) {
            continue;
        }
        if (!first && !printer.newPage()) {
            break;
        }
        first = false;
        painter.save();
        const double scale = std::min(area.width() / size.width(), area.height() / size.height());
        painter.translate((area.width() - size.width() * scale) / 2,
                          (area.height() - size.height() * scale) / 2);
        painter.scale(scale, scale);
        // Rendered straight onto a printer, a widget goes through a pixmap at the printer's
        // resolution: one huge picture per page. Recorded as drawing commands first, the page
        // stays vector text and lines.
        QPicture picture;
        QPainter recorder(&picture);
        page->render(&recorder, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        recorder.end();
        // A picture plays back scaled from its own resolution to the printer's; undo that, the fit
        // scale above already maps page points to the paper.
        painter.scale(static_cast<double>(picture.logicalDpiX()) / printer.logicalDpiX(),
                      static_cast<double>(picture.logicalDpiY()) / printer.logicalDpiY());
        painter.drawPicture(0, 0, picture);
        painter.restore();
        if (progress && !progress(++done, static_cast<int>(pages.size()))) {
            printer.abort();
            break;
        }
    }
    painter.end();
}

DialogPrintRunner::DialogPrintRunner() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

DialogPrintRunner::~DialogPrintRunner() = default;

void DialogPrintRunner::print(const std::vector<QWidget*>& pages, QPageLayout::Orientation orientation) {
    printer_->setPageOrientation(orientation);
    QPrintDialog dialog(printer_.get());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (static_cast<int>(pages.size()) <= longJob) {
        render(pages, *printer_);
        return;
    }
    // The application answers meanwhile: each page drawn, the progress dialog takes its events.
    QProgressDialog progress(QStringLiteral("Printing\u2026"), QStringLiteral("Cancel"), 0,
                             static_cast<int>(pages.size()));
    progress.setWindowTitle(QStringLiteral("Print Month"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    render(pages, *printer_, [&progress](int done, int total) {
        progress.setLabelText(QStringLiteral("Printing page %1 of %2\u2026").arg(done).arg(total));
        progress.setValue(done);
        return !progress.wasCanceled();
    });
}

void PdfPrintRunner::print(const std::vector<QWidget*>& pages, QPageLayout::Orientation orientation) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path_);
    printer.setPageOrientation(orientation);
    render(pages, printer);
    ++jobs_;
}

} // namespace harbinet
