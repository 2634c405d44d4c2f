// The scope of a change to a repeating event, as the user chose it in the editor.
#pragma once

namespace harbinet {

enum class EditScope {
    thisEvent, // only the chosen occurrence ("This Event")
    allEvents, // the whole series ("All Events"); also a plain change of a one-off event
};

} // namespace harbinet
