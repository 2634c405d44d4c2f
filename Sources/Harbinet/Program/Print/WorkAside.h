// Work that would hold the GUI thread for seconds (laying out and writing a long print job)
// run on a thread of its own while the GUI thread answers its events in a local loop, as a
// modal dialog's does: the caller waits for the result without the application freezing.
// Called on the GUI thread; `work` runs on one worker thread kept for all such work (Qt's font
// and glyph caches belong to the thread that draws: a thread kept warm writes a second heavy
// job several times faster) and reads `stop` between its steps.
#pragma once

#include <atomic>
#include <functional>

namespace harbinet::workAside {

// Runs `work` on the worker thread and returns once it has ended. Meanwhile `poll` is called on this
// thread every `pollMs` milliseconds; when it answers false, `stop` is set and the work is waited
// for. Leaving the application's event loops (a quit) sets `stop` too. A `work` that throws is
// logged. True when the work ran to its end without being asked to stop and without throwing.
bool run(const std::function<void(const std::atomic<bool>& stop)>& work,
         const std::function<bool()>& poll = {}, int pollMs = 50);

} // namespace harbinet::workAside
