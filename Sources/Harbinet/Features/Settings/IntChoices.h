// The choices of an integer picker: one per number, in list order, each showing the number in
// decimal digits (no grouping) followed by a suffix, and storing the number. Several Calendar
// tab pickers use it; lengths of time in minutes use `minuteChoices`, which says "1 minute".
#pragma once

#include "Features/Settings/PickerChoice.h"

#include <QString>
#include <initializer_list>
#include <vector>

namespace harbinet {

std::vector<PickerChoice> intChoices(std::initializer_list<int> numbers, const QString& suffix = {});

// "1 minute", "5 minutes": the number and the unit in the singular or plural.
QString minutesLabel(int minutes);
// One choice per number of minutes, labelled by `minutesLabel` (the snooze length, the default
// and call durations, the shortest event).
std::vector<PickerChoice> minuteChoices(std::initializer_list<int> minutes);

} // namespace harbinet
