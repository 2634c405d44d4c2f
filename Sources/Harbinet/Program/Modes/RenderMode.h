// The render mode: the demo data on an empty database, a rebuild of the instance index, and
// fourteen PNG pictures of the main views in a folder, for documentation and for checking the
// views by eye.
//
// It runs in place of the normal start, on the database the model opened, without starting the
// model: no sync, tick, alarm or hot key, and no window is shown. It leaves the "Theme"
// preference at "darkTransparent" and "ShowSideMonths" off, as the last pictures need them.
#pragma once

#include "Program/Modes/ModeViews.h"

#include <QSize>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace harbinet {

class AppModel;

namespace renderMode {

// One picture: its file name and size in pixels.
struct Picture {
    std::string file;
    QSize size;
    friend bool operator==(const Picture&, const Picture&) = default;
};

// The pictures of a run, in the order they are written.
std::vector<Picture> pictures();

// The longest wait for the first rebuild.
inline constexpr std::chrono::seconds rebuildBound{30};

// Asks for an immediate rebuild and runs the event loop until it has finished, at most `bound`.
// False when the bound ran out first.
bool rebuildAndWait(AppModel& model, std::chrono::milliseconds bound);

// The whole run into `folder` (created with its parents; relative to the working folder).
// Prints "Rendered to " and the folder's absolute path on `out` and returns 0; when a picture
// cannot be written, names it on `err` and returns 1.
int run(const ModeViews& views, const std::filesystem::path& folder, std::ostream& out, std::ostream& err);

} // namespace renderMode
} // namespace harbinet
