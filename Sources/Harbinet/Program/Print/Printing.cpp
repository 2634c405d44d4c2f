// Printing's registration: one printer closure that owns its runner.
#include "Program/Print/Printing.h"

#include "App/Shell/PrintPage.h"
#include "App/Shell/WindowManager.h"
#include "Program/Print/PrintJob.h"
#include "Program/Print/PrintPages.h"
#include "Program/Print/PrintRunner.h"
#include "Program/Print/WorkAside.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>
#include <atomic>
#include <malloc.h>
#include <optional>

namespace harbinet {

namespace {

// A list laid out in less than this is never shown as under way.
constexpr qint64 quietLayoutMs = 50;

bool askForPages(int pages) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Print Month"),
                    QStringLiteral("Print %1 pages?").arg(QLocale().toString(pages)));
    box.setInformativeText(QStringLiteral("The month takes one page; the events its days have no room for "
                                          "are listed on the %1 pages after it.")
                               .arg(QLocale().toString(pages - 1)));
    QPushButton* print = box.addButton(QStringLiteral("Print"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(print);
    box.exec();
    return box.clickedButton() == print;
}

// The list after a month, laid out on a worker thread from `request`. A layout that takes more
// than a moment shows its progress by day, and may be cancelled; none when cancelled.
std::optional<std::vector<OverflowPage>> layOutOverflow(const OverflowRequest& request) {
    if (request.days.empty()) {
        return std::vector<OverflowPage>{};
    }
    std::vector<OverflowPage> pages;
    std::atomic<int> daysRead{0};
    const int days = static_cast<int>(request.days.size());
    std::optional<QProgressDialog> progress;
    QElapsedTimer clock;
    clock.start();
    const bool done = workAside::run(
        [&](const std::atomic<bool>& stop) {
            OverflowRequest counted = request;
            counted.read = [&](DayKey day) {
                auto rows = request.read(day);
                ++daysRead;
                return rows;
            };
            std::vector<OverflowLine> lines = printPages::overflowLines(counted, [&] { return stop.load(); });
            if (!stop) {
                pages = printPages::overflowPages(request, std::move(lines));
            }
        },
        [&] {
            if (!progress && clock.elapsed() >= quietLayoutMs) {
                progress.emplace(QStringLiteral("Preparing the pages\u2026"), QStringLiteral("Cancel"), 0,
                                 days);
                progress->setWindowTitle(QStringLiteral("Print Month"));
                progress->setWindowModality(Qt::ApplicationModal);
                progress->setMinimumDuration(0);
                progress->setAutoClose(false);
                progress->setAutoReset(false);
                progress->show();
            }
            if (progress) {
                progress->setValue(daysRead);
                return !progress->wasCanceled();
            }
            return true;
        });
    if (!done) {
        return std::nullopt;
    }
    return pages;
}

} // namespace

void registerPrinting(MonthContext context, std::shared_ptr<PrintRunner> runner, ConfirmPages confirm) {
    if (!confirm) {
        confirm = askForPages;
    }
    // A job waits in local event loops; a second one asked for meanwhile is not started.
    auto busy = std::make_shared<bool>(false);
    context.windows.setPrinter([context, runner, confirm, busy](const PrintPage& page) mutable {
        if (*busy) {
            return;
        }
        *busy = true;
        struct Release {
            bool& busy;
            ~Release() { busy = false; }
        } release{*busy};
        {
            PrintJob job;
            OverflowRequest request;
            {
                // The month's page is laid out on the GUI thread (its cells read the visible
                // days the panel already holds) and recorded; the list after it is made from the
                // cells as recorded, so it leaves out exactly what the printed page shows.
                const std::unique_ptr<QWidget> first = printPages::build(page, context);
                // Laid out (the cells fill with chips at their printed size) and drawn in two
                // turns, so the GUI thread answers between them (it is never shown on screen).
                first->show();
                QCoreApplication::processEvents();
                job.addRecorded(*first);
                if (page.kind == PrintPage::Kind::month) {
                    request = printPages::overflowRequest(*first, context);
                }
            }
            // The list, which may run to hundreds of pages, is laid out on a worker.
            std::optional<std::vector<OverflowPage>> more = layOutOverflow(request);
            if (more) {
                job.addOverflow(std::move(*more));
                more.reset();
                if (job.pageCount() <= PrintRunner::longJob || confirm(job.pageCount())) {
                    if (!runner) {
                        runner = std::make_shared<DialogPrintRunner>();
                    }
                    runner->print(job, page.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
                }
            }
        }
        // The pages of a long job held megabytes the allocator keeps for itself; hand them back.
        malloc_trim(0);
    });
}

} // namespace harbinet
