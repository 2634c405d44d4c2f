// Work that would hold the GUI thread for seconds (laying out and writing a long print job)
// run on a thread of its own while the GUI thread answers its events in a local loop, as a
// modal dialog's does: the caller waits for the result without the application freezing.
// Called on the GUI thread; the work runs on one worker thread kept for all such work (Qt's font
// and glyph caches belong to the thread that draws: a thread kept warm writes a second heavy
// job several times faster) and reads `stop` between its steps.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace harbinet::workAside {

using Work = std::function<void(const std::atomic<bool>& stop)>;

// Work started now and waited for later, so the GUI thread may ask the user something (a print
// dialog) while it runs. Whatever the work reads must outlive the handle: a handle that goes
// before its work has ended sets `stop` and waits for it.
class Started {
public:
    explicit Started(Work work);
    ~Started();
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    Started(Started&&) = delete;
    Started& operator=(Started&&) = delete;

    // Returns once the work has ended. Meanwhile `poll` is called on this thread every `pollMs`
    // milliseconds; when it answers false, `stop` is set and the work is waited for. Leaving the
    // application's event loops (a quit) sets `stop` too. A work that throws is logged. True when
    // the work ran to its end without being asked to stop and without throwing.
    bool wait(const std::function<bool()>& poll = {}, int pollMs = 50);
    // True once the work has ended.
    bool ended() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Starts `work` and waits for it (see Started::wait).
bool run(const Work& work, const std::function<bool()>& poll = {}, int pollMs = 50);

} // namespace harbinet::workAside
