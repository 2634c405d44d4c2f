// The choices of an integer picker: one per number, in list order, each showing the number in
// decimal digits (no grouping) followed by a suffix, and storing the number. The Alarms tab's
// snooze length ("5 minutes") and several Calendar tab pickers use it.
#pragma once

#include "Features/Settings/PickerChoice.h"

#include <QString>
#include <initializer_list>
#include <vector>

namespace harbinet {

std::vector<PickerChoice> intChoices(std::initializer_list<int> numbers, const QString& suffix = {});

} // namespace harbinet
