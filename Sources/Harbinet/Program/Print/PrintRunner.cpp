// Puts a print job's pages on paper.
#include "Program/Print/PrintRunner.h"

#include "Program/Print/PrintJob.h"
#include "Program/Print/WorkAside.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <algorithm>
#include <atomic>

namespace harbinet {

// Draws, scales and paces a print job. Both runners' print goes through write, which runs render
// on the worker thread and keeps a page count that the waiting thread polls; a false answer there
// comes back as the stop flag and ends render after the page in hand. choose goes before print,
// because print uses the orientation, and for the dialog the printer, that it leaves behind.
void PrintRunner::render(const PrintJob& job, QPrinter& printer, const Progress& progress) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        return; // the printer refused the job (a file that cannot be written, say)
    }
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    bool first = true;
    const int total = job.pageCount();
    for (int page = 0; page < total; ++page) {
        const QSizeF size = job.pageSize(page);
        // Tested before newPage and the division below, so an empty page neither leaves a blank
        // sheet nor divides by zero.
        if (size.isEmpty()) {
            continue;
        }
        // begin has already opened the first sheet, so newPage is due only between drawn pages;
        // the page index would not do, as leading pages may have been skipped.
        if (!first && !printer.newPage()) {
            break;
        }
        first = false;
        painter.save();
        // The smaller ratio fits both ways: a 1000 x 760 page on a 9000 x 7600 area gets min(9,
        // 10) = 9, becomes 6840 high and moves down by (7600 - 6840) / 2 = 380.
        const double scale = std::min(area.width() / size.width(), area.height() / size.height());
        painter.translate((area.width() - size.width() * scale) / 2,
                          (area.height() - size.height() * scale) / 2);
        painter.scale(scale, scale);
        // Drawn straight onto a printer, a widget goes through a pixmap at the printer's
        // resolution: one huge picture per page. Recorded as drawing commands first, the page
        // stays vector text and lines.
        job.paint(page, painter);
        painter.restore();
        if (progress && !progress(page + 1, total)) {
            printer.abort();
            break;
        }
    }
    painter.end();
}

void PrintRunner::write(const PrintJob& job, QPrinter& printer, const Progress& progress) {
    // Written by the worker and read by the polling thread, hence atomic; it can live on this
    // stack because run returns only once the work has ended.
    std::atomic<int> done{0};
    const int total = job.pageCount();
    workAside::run(
        [&](const std::atomic<bool>& stop) {
            render(job, printer, [&](int pages, int) {
                done = pages;
                return !stop;
            });
        },
        [&] { return !progress || progress(done, total); });
}

DialogPrintRunner::DialogPrintRunner() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

DialogPrintRunner::~DialogPrintRunner() = default;

bool DialogPrintRunner::choose(QPageLayout::Orientation orientation) {
    printer_->setPageOrientation(orientation);
    QPrintDialog dialog(printer_.get());
    // render draws the whole job and reads no page range, so the dialog must not offer one.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}

void DialogPrintRunner::print(const PrintJob& job) {
    if (job.pageCount() <= longJob) {
        write(job, *printer_);
        return;
    }
    QProgressDialog progress(QStringLiteral("Printing\u2026"), QStringLiteral("Cancel"), 0, job.pageCount());
    progress.setWindowTitle(QStringLiteral("Print Month"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    // Polled on the GUI thread, not called by the worker, so it may touch the dialog.
    write(job, *printer_, [&progress](int done, int total) {
        progress.setLabelText(QStringLiteral("Printing page %1 of %2\u2026").arg(done).arg(total));
        progress.setValue(done);
        return !progress.wasCanceled();
    });
}

bool PdfPrintRunner::choose(QPageLayout::Orientation orientation) {
    orientation_ = orientation;
    return true;
}

void PdfPrintRunner::print(const PrintJob& job) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path_);
    printer.setPageOrientation(orientation_);
    write(job, printer);
    ++jobs_;
}

} // namespace harbinet
