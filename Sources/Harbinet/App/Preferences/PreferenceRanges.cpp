// The ranges of the number preferences. See PreferenceRanges.h.
#include "App/Preferences/PreferenceRanges.h"

#include "App/Preferences/PreferenceKeys.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace harbinet::preferenceRanges {
namespace {

// How a stored value outside the range is read.
enum class Outside {
    nearestEnd, // an amount: the nearest end is the closest to what was meant
    fallback,   // a choice among kinds: a value of no kind is the default's kind
};

struct Range {
    const char* key;
    double lowest;
    double highest;
    Outside outside = Outside::nearestEnd;
};

// clang-format off
constexpr std::array ranges{
    // Any level but floating (1) and desktop (2) is the normal one (0).
    Range{pref::keepOnTop.name, 0, 2, Outside::fallback},
    Range{pref::inactiveOpacity.name, -1, 1},
    // Below 5 minutes a new event still lasts 5: 0 is a stored value with a meaning.
    Range{pref::defaultDuration.name, 0, 120},
    // 0 is the system's first weekday; a number of no weekday is not Saturday's neighbour.
    Range{pref::firstWeekday.name, 0, 7, Outside::fallback},
    Range{pref::startOfDay.name, 0, 23},
    Range{pref::maxEventsPerCell.name, 0, 10},
    Range{pref::snoozeMinutes.name, 1, 60},
    Range{pref::fontScale.name, 0.8, 1.5},
    Range{pref::customEventDuration.name, 0, 720},
    Range{pref::customEventDuration2.name, 0, 720},
    Range{pref::dayViewInterval.name, 15, 60},
    Range{pref::alldayRows.name, 1, 10},
    Range{pref::minimumEventDisplaySize.name, 5, 60},
    Range{pref::monthViewCategoryColorMode.name, 0, 2, Outside::fallback},
    Range{pref::callDurationDefault.name, 5, 60},
    Range{pref::reportStartTime.name, 0, 23},
    Range{pref::reportDuration.name, 4, 24},
    Range{pref::calendarFormatDayView.name, 0, 1, Outside::fallback},
    Range{pref::editScreenFormat.name, 0, 1, Outside::fallback},
    Range{pref::maxEventsPerSlotDayView.name, 0, 6},
};
// clang-format on

} // namespace

QVariant bounded(const QString& key, const QVariant& stored, const QVariant& fallback) {
    const auto range = std::find_if(ranges.begin(), ranges.end(),
                                    [&key](const Range& r) { return key == QLatin1String(r.key); });
    if (range == ranges.end()) {
        return stored;
    }
    bool ok = false;
    double number = stored.toDouble(&ok);
    if (!ok || !std::isfinite(number) ||
        (range->outside == Outside::fallback && (number < range->lowest || number > range->highest))) {
        number = fallback.toDouble();
    }
    number = std::clamp(number, range->lowest, range->highest);
    if (fallback.typeId() == QMetaType::Int) {
        return QVariant(static_cast<int>(std::lround(number)));
    }
    return QVariant(number);
}

} // namespace harbinet::preferenceRanges
