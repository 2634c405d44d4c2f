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

} // namespace harbinet
