// Render and self-test hand-over. See LaunchMode.h.
#include "App/LaunchMode.h"

namespace harbinet::launchMode {
namespace {

// Only the first occurrence of `flag` counts, and whatever follows it is taken as the folder, even
// another switch.
std::optional<std::string> folderAfter(const QStringList& arguments, const QString& flag) {
    const qsizetype at = arguments.indexOf(flag);
    // With the flag at index 2 of 3 arguments, 3 >= 3 gives none, which keeps the `at()` below in
    // range.
    if (at < 0 || at + 1 >= arguments.size()) {
        return std::nullopt;
    }
    return arguments.at(at + 1).toStdString();
}

} // namespace

std::optional<Request> requested(const QStringList& arguments) {
    if (auto folder = folderAfter(arguments, QStringLiteral("--render"))) {
        return Request{Mode::render, *folder};
    }
    // Also reached when "--render" comes last: "--self-test out --render" gives selfTest with
    // "out".
    if (auto folder = folderAfter(arguments, QStringLiteral("--self-test"))) {
        return Request{Mode::selfTest, *folder};
    }
    return std::nullopt;
}

int run(const Request& request, const std::optional<std::string>& dbPath, std::ostream& out,
        std::ostream& err) {
    const char* flag = request.mode == Mode::render ? "--render" : "--self-test";
    // An empty path counts as none.
    if (!dbPath || dbPath->empty()) {
        out << flag << " needs HBT_DB_PATH" << std::endl;
        return 2;
    }
    err << flag << " is not available in this build yet; nothing was written to " << request.folder
        << std::endl;
    return 2;
}

bool asksToShow(const QStringList& arguments) {
    // Matches a whole argument, case-sensitively, so "--show=1" does not count.
    return arguments.contains(QStringLiteral("--show"));
}

} // namespace harbinet::launchMode
