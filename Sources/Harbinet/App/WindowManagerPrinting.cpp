// The window manager's two print jobs. The pages are built by the calendar views (registered
// through `setPrintPages`), laid out at a fixed size, never shown, and handed to the runner.
#include "App/PreferenceKeys.h"
#include "App/Preferences.h"
#include "App/WindowManager.h"
#include "Features/Print/PrintPage.h"
#include "Features/Print/PrintRunner.h"

#include <QWidget>

namespace harbinet {

namespace {

void run(const WindowManager::PageFactory& pages, std::shared_ptr<PrintRunner>& runner,
         const PrintPage& job) {
    if (!pages) {
        return;
    }
    const std::unique_ptr<QWidget> page = pages(job);
    if (!page) {
        return;
    }
    if (!runner) {
        runner = std::make_shared<DialogPrintRunner>();
    }
    runner->print(*page, job.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
}

} // namespace

void WindowManager::setPrintPages(PageFactory factory) {
    printPages_ = std::move(factory);
}

void WindowManager::setPrintRunner(std::shared_ptr<PrintRunner> runner) {
    printRunner_ = std::move(runner);
}

void WindowManager::printMonth() {
    run(printPages_, printRunner_, PrintPage::month());
}

void WindowManager::printDay(DayKey day) {
    run(printPages_, printRunner_,
        PrintPage::dayPage(day, prefs_.intValue(QString::fromLatin1(prefKey::reportStartTime)),
                           prefs_.intValue(QString::fromLatin1(prefKey::reportDuration))));
}

} // namespace harbinet
