// Printing's registration: one printer closure that owns its runner.
#include "Program/Print/Printing.h"

#include "App/Shell/PrintPage.h"
#include "App/Shell/WindowManager.h"
#include "Program/Print/PrintPages.h"
#include "Program/Print/PrintRunner.h"

#include <QWidget>

namespace harbinet {

void registerPrinting(MonthContext context, std::shared_ptr<PrintRunner> runner) {
    context.windows.setPrinter([context, runner](const PrintPage& job) mutable {
        const std::unique_ptr<QWidget> page = printPages::build(job, context);
        if (!page) {
            return;
        }
        const auto more = printPages::overflowPages(*page, context);
        std::vector<QWidget*> pages{page.get()};
        for (const auto& extra : more) {
            pages.push_back(extra.get());
        }
        if (!runner) {
            runner = std::make_shared<DialogPrintRunner>();
        }
        runner->print(pages, job.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    });
}

} // namespace harbinet
