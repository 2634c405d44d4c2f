// The command line's hand-over to the render and self-test modes, asked before anything else
// starts.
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
// there or it is the last argument.
std::optional<Request> requested(const QStringList& arguments);

// Runs the requested mode and returns the process's exit status. Without HBT_DB_PATH (`dbPath`
// none) it prints "--render needs HBT_DB_PATH" or "--self-test needs HBT_DB_PATH" to `out`;
// with it, this build has no such mode yet and says so on `err`. Both end with status 2.
int run(const Request& request, const std::optional<std::string>& dbPath, std::ostream& out,
        std::ostream& err);

// Whether "--show" is one of the arguments.
bool asksToShow(const QStringList& arguments);

} // namespace harbinet::launchMode
