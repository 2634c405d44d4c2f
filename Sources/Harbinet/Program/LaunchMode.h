// The command line's hand-over to the render and self-test modes, asked before anything else
// starts.
//
// A mode builds its own application object, model and window manager in place of the normal
// start: no single-instance socket, no tray, no sync, tick, alarm or hot key, and no window is
// shown. Without a display it draws on Qt's offscreen platform.
#pragma once

#include <QStringList>
#include <optional>
#include <ostream>
#include <string>

namespace harbinet::launchMode {

enum class Mode { render, selfTest };

struct Request {
    Mode mode = Mode::render;
    std::string folder;
    friend bool operator==(const Request&, const Request&) = default;
};

// "--render <folder>" (asked first) or "--self-test <folder>"; none when neither switch is
// there or its first occurrence is the last argument.
std::optional<Request> requested(const QStringList& arguments);

// The mode's text when HBT_DB_PATH is missing ("--render needs HBT_DB_PATH" or
// "--self-test needs HBT_DB_PATH"), written to `out`; the exit status is then 2.
int refuseWithoutDatabase(const Request& request, std::ostream& out);

// Runs the requested mode on the database of HBT_DB_PATH and returns the process's exit
// status: 2 without HBT_DB_PATH (`dbPath` none or empty), else the mode's own.
int run(const Request& request, const std::optional<std::string>& dbPath, int& argc, char** argv,
        std::ostream& out, std::ostream& err);

// Whether "--show" is one of the arguments.
bool asksToShow(const QStringList& arguments);

} // namespace harbinet::launchMode
