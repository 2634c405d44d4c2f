// Registers printing with the window manager: the month and day print jobs are laid out by
// `printPages` and handed to a print runner.
#pragma once

#include "App/Month/MonthContext.h"

#include <memory>

namespace harbinet {

class PrintRunner;

// Registers the printer over `context`. Pages go to `runner`; without one, the system print
// dialog asks the user (made on the first job).
void registerPrinting(MonthContext context, std::shared_ptr<PrintRunner> runner = nullptr);

} // namespace harbinet
