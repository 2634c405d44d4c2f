// Printing's registration: one printer closure that owns its runner.
#include "Program/Print/Printing.h"

#include "App/Month/MonthModel.h"
#include "App/Shell/PrintPage.h"
#include "App/Shell/WindowManager.h"
#include "Platform/HeapRelease.h"
#include "Program/Print/PrintJob.h"
#include "Program/Print/PrintPages.h"
#include "Program/Print/PrintRunner.h"
#include "Program/Print/WorkAside.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace harbinet {

namespace {

// Work of a print job done in less than this is never shown as under way.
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

// A progress dialog of a print job that shows only once the work has taken more than a moment.
class QuietProgress {
public:
    QuietProgress(QString label, int maximum) : label_(std::move(label)), maximum_(maximum) {
        clock_.start();
    }
    // Shows `value` (the dialog first, once the moment has passed); false once cancelled.
    bool update(int value) {
        if (!dialog_ && clock_.elapsed() >= quietLayoutMs) {
            dialog_.emplace(label_, QStringLiteral("Cancel"), 0, maximum_);
            dialog_->setWindowTitle(QStringLiteral("Print Month"));
            dialog_->setWindowModality(Qt::ApplicationModal);
            dialog_->setMinimumDuration(0);
            dialog_->setAutoClose(false);
            dialog_->setAutoReset(false);
            dialog_->show();
        }
        if (dialog_) {
            dialog_->setValue(value);
            return !dialog_->wasCanceled();
        }
        return true;
    }

private:
    QString label_;
    int maximum_;
    QElapsedTimer clock_;
    std::optional<QProgressDialog> dialog_;
};

// Waits until the month the panel shows has every row (its months far from today are built
// on worker threads), so that the page holds what the panel will show; false when cancelled.
bool awaitShownMonth(MonthModel& model) {
    if (!model.loading()) {
        return true;
    }
    QuietProgress progress(QStringLiteral("Preparing the pages\u2026"), 0);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(50);
    bool cancelled = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!progress.update(0)) {
            cancelled = true;
            loop.quit();
        }
    });
    QObject::connect(&model, &MonthModel::revisionChanged, &loop, [&] {
        if (!model.loading()) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    // A loop left otherwise (the application quitting) prints nothing either.
    return !cancelled && !model.loading();
}

// The list after a month, laid out from `request` on the worker thread from the moment it is
// made, while the GUI thread asks the user where the job goes.
class OverflowLayout {
public:
    explicit OverflowLayout(const OverflowRequest& request) : request_(request) {
        if (request_.days.empty()) {
            return;
        }
        started_.emplace([this](const std::atomic<bool>& stop) {
            OverflowRequest counted = request_;
            counted.read = [this](DayKey day) {
                auto rows = request_.read(day);
                ++daysRead_;
                return rows;
            };
            std::vector<OverflowLine> lines = printPages::overflowLines(counted, [&] { return stop.load(); });
            if (!stop) {
                pages_ = printPages::overflowPages(request_, std::move(lines));
            }
        });
    }

    // The list's pages once laid out: a layout that takes more than a moment from now shows its
    // progress by day, and may be cancelled; none when cancelled.
    std::optional<std::vector<OverflowPage>> take() {
        if (!started_) {
            return std::vector<OverflowPage>{};
        }
        QuietProgress progress(QStringLiteral("Preparing the pages\u2026"),
                               static_cast<int>(request_.days.size()));
        if (!started_->wait([&] { return progress.update(daysRead_); })) {
            return std::nullopt;
        }
        return std::move(pages_);
    }

private:
    const OverflowRequest& request_;
    std::atomic<int> daysRead_{0};
    std::vector<OverflowPage> pages_;
    std::optional<workAside::Started> started_; // last: it goes first, stopping the work
};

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
            // A month far from today may still be loading: the page waits for its rows.
            if (page.kind == PrintPage::Kind::month && !awaitShownMonth(context.model)) {
                return;
            }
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
            // The list, which may run to hundreds of pages, is laid out on a worker while the
            // print dialog asks where the job goes: the dialog shows at once.
            OverflowLayout layout(request);
            if (!runner) {
                runner = std::make_shared<DialogPrintRunner>();
            }
            if (runner->choose(page.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait)) {
                std::optional<std::vector<OverflowPage>> more = layout.take();
                if (more) {
                    job.addOverflow(std::move(*more));
                    more.reset();
                    if (job.pageCount() <= PrintRunner::longJob || confirm(job.pageCount())) {
                        runner->print(job);
                    }
                }
            }
        }
        // The pages of a long job held megabytes the allocator keeps for itself; hand them back.
        heapRelease::giveBack();
    });
}

} // namespace harbinet
