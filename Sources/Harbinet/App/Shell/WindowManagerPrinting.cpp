// The window manager's two print jobs. It only describes them: the printing feature registers
// the printer that lays the pages out and puts them on paper.
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/PrintPage.h"
#include "App/Shell/WindowManager.h"

namespace harbinet {

void WindowManager::setPrinter(Printer printer) {
    printer_ = std::move(printer);
}

void WindowManager::printMonth() {
    if (printer_) {
        printer_(PrintPage::month());
    }
}

void WindowManager::printDay(DayKey day) {
    if (printer_) {
        printer_(
            PrintPage::dayPage(day, prefs_.get(pref::reportStartTime), prefs_.get(pref::reportDuration)));
    }
}

} // namespace harbinet
