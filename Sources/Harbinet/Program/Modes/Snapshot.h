// Draws a view that is never shown into a PNG file: the offscreen picture the render mode and
// the self-test's screen check write.
#pragma once

#include <QPalette>
#include <QSize>
#include <filesystem>

class QWidget;

namespace harbinet::snapshot {

// The desktop look a picture is drawn in: the dark or the light palette of the Fusion style,
// standing in for the platform's dark and light appearances.
QPalette appearance(bool dark);

// How the view is placed in its host.
enum class Background {
    none,   // the view paints its own background
    window, // the appearance's window colour fills every edge behind the view
};

// Lays `view` out at `size` (points, pixel ratio 1) inside a host that is never shown, in the
// dark or light appearance, lets pending events run for a moment so the view settles, and
// writes it as a PNG to `file`, replacing a file of that name. Takes ownership of `view`.
// False when no picture could be made or written.
bool write(QWidget* view, QSize size, const std::filesystem::path& file, bool dark,
           Background background = Background::window);

// Runs the event loop for `milliseconds` (the views' queued updates and timers).
void settle(int milliseconds);

} // namespace harbinet::snapshot
