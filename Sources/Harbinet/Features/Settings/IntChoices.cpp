// Integer picker choices. See IntChoices.h.
#include "Features/Settings/IntChoices.h"

namespace harbinet {

std::vector<PickerChoice> intChoices(std::initializer_list<int> numbers, const QString& suffix) {
    std::vector<PickerChoice> choices;
    choices.reserve(numbers.size());
    for (const int n : numbers) {
        choices.push_back({QString::number(n) + suffix, n});
    }
    return choices;
}

QString minutesLabel(int minutes) {
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
}

std::vector<PickerChoice> minuteChoices(std::initializer_list<int> minutes) {
    std::vector<PickerChoice> choices;
    choices.reserve(minutes.size());
    for (const int n : minutes) {
        choices.push_back({minutesLabel(n), n});
    }
    return choices;
}

} // namespace harbinet
