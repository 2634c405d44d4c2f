// The three-way merge of one event: the copy both sides last agreed on (the base), the local
// row with its unsent changes, and the service's copy.
//
// Field by field (EventFields.h): a field changed only here keeps the local value (and is still
// to be sent), a field changed only at the service takes the service's, a field changed on both
// sides to different values goes to the newer side as a whole record would, and a field both
// sides set to the same value is no conflict. A series' removed occurrences are the union of
// both sides' lists: an occurrence removed on either side stays removed. Everything that is not
// a field of the person's (ids, stamps, version tags, sync flags) comes from the service's copy;
// the caller sets the local bookkeeping.
#pragma once

#include "Records/CalendarEvent.h"
#include "Records/EventFields.h"

namespace harbinet::fieldMerge {

struct Outcome {
    CalendarEvent merged;  // the service's copy with the local changes that stand
    EventFields keptLocal; // local changes kept: the row stays dirty and they are sent
    EventFields lostLocal; // local changes the service's newer change replaced
};

Outcome merge(const CalendarEvent& base, const CalendarEvent& local, const CalendarEvent& remote,
              bool localIsNewer);

// The union of two lists of day keys without repeats, ascending as text (date order).
std::vector<std::string> unionOfDates(const std::vector<std::string>& a, const std::vector<std::string>& b);

} // namespace harbinet::fieldMerge
