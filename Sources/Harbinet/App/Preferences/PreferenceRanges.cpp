// The ranges of the number preferences. See PreferenceRanges.h.
#include "App/Preferences/PreferenceRanges.h"

#include "App/Preferences/PreferenceKeys.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace harbinet::preferenceRanges {
namespace {

struct Range {
    const char* key;
    double lowest;
    double highest;
};

// clang-format off
constexpr std::array ranges{
    Range{pref::keepOnTop.name, 0, 2},
    Range{pref::inactiveOpacity.name, -1, 1},
    Range{pref::defaultDuration.name, 15, 120},
    Range{pref::firstWeekday.name, 0, 7},
    Range{pref::startOfDay.name, 0, 23},
    Range{pref::maxEventsPerCell.name, 0, 10},
    Range{pref::snoozeMinutes.name, 1, 60},
    Range{pref::fontScale.name, 0.8, 1.5},
    Range{pref::customEventDuration.name, 0, 720},
    Range{pref::customEventDuration2.name, 0, 720},
    Range{pref::dayViewInterval.name, 15, 60},
    Range{pref::alldayRows.name, 1, 10},
    Range{pref::minimumEventDisplaySize.name, 5, 60},
    Range{pref::monthViewCategoryColorMode.name, 0, 2},
    Range{pref::callDurationDefault.name, 5, 60},
    Range{pref::reportStartTime.name, 0, 23},
    Range{pref::reportDuration.name, 4, 24},
    Range{pref::calendarFormatDayView.name, 0, 1},
    Range{pref::editScreenFormat.name, 0, 1},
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
    if (!ok || !std::isfinite(number)) {
        number = fallback.toDouble();
    }
    number = std::clamp(number, range->lowest, range->highest);
    if (fallback.typeId() == QMetaType::Int) {
        return QVariant(static_cast<int>(std::lround(number)));
    }
    return QVariant(number);
}

} // namespace harbinet::preferenceRanges
