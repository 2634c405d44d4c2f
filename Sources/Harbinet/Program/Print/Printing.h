// Registers printing with the window manager: the month and day print jobs are laid out by
// `printPages` and handed to a print runner. A job longer than a few pages (a busy month's list
// of the events its cells had no room for) is printed only once the user agreed to its length.
// A month still loading (far from today) is waited for first. The month's page is laid out on
// the GUI thread; then the print dialog asks where the job goes while the list is laid out on a
// worker thread (a list not ready a moment after the dialog shows a progress dialog that can
// cancel the job); a long job's length is asked about once it is known. A job asked for while
// another waits is ignored.
#pragma once

#include "App/Month/MonthContext.h"

#include <functional>
#include <memory>

namespace harbinet {

class PrintRunner;

// Asked before a job of more than `PrintRunner::longJob` pages with the number of pages; false
// cancels the job.
using ConfirmPages = std::function<bool(int pages)>;

// Registers the printer over `context`. Pages go to `runner`; without one, the system print
// dialog asks the user (made on the first job). Without `confirm`, a message box asks.
void registerPrinting(MonthContext context, std::shared_ptr<PrintRunner> runner = nullptr,
                      ConfirmPages confirm = {});

} // namespace harbinet
