// Printing's registration: one printer closure that owns its runner.
#include "Program/Print/Printing.h"

#include "App/Shell/PrintPage.h"
#include "App/Shell/WindowManager.h"
#include "Program/Print/PrintPages.h"
#include "Program/Print/PrintRunner.h"

#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <malloc.h>

namespace harbinet {

namespace {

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

} // namespace

void registerPrinting(MonthContext context, std::shared_ptr<PrintRunner> runner, ConfirmPages confirm) {
    if (!confirm) {
        confirm = askForPages;
    }
    context.windows.setPrinter([context, runner, confirm](const PrintPage& job) mutable {
        {
            const std::unique_ptr<QWidget> page = printPages::build(job, context);
            if (!page) {
                return;
            }
            const auto more = printPages::overflowPages(*page, context);
            std::vector<QWidget*> pages{page.get()};
            for (const auto& extra : more) {
                pages.push_back(extra.get());
            }
            if (static_cast<int>(pages.size()) > PrintRunner::longJob && !confirm(static_cast<int>(pages.size()))) {
                return;
            }
            if (!runner) {
                runner = std::make_shared<DialogPrintRunner>();
            }
            runner->print(pages, job.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
        }
        // The pages of a long job held megabytes the allocator keeps for itself; hand them back.
        malloc_trim(0);
    });
}

} // namespace harbinet
