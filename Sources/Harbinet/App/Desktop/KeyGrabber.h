// Contract: a system-wide grab of one key combination.
//
// The real grabber talks to the X server (XcbKeyGrabber); tests use a recording fake.
#pragma once

#include "App/Desktop/X11KeyCombination.h"

#include <functional>
#include <optional>
#include <string>

namespace harbinet {

class KeyGrabber {
public:
    virtual ~KeyGrabber() = default;

    // Grabs `combination` for the whole display, replacing nothing: the caller ungrabs first.
    // Returns the reason when the grab is not in place.
    virtual std::optional<std::string> grab(const X11KeyCombination& combination) = 0;

    // Releases the grab, if any.
    virtual void ungrab() = 0;

    // Called on the GUI thread each time the grabbed combination is pressed.
    virtual void setPressHandler(std::function<void()> handler) = 0;
};

} // namespace harbinet
