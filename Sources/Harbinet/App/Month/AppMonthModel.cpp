// The application's model as the month views see it.
#include "App/Month/AppMonthModel.h"

#include "App/Model/AppModel.h"
#include "App/Preferences/Preferences.h"
#include "Store/CalendarStore.h"

namespace harbinet {

AppMonthModel::AppMonthModel(AppModel& model, QObject* parent) : MonthModel(parent), model_(model) {
    connect(&model_, &AppModel::monthChanged, this, &MonthModel::changed);
    connect(&model_, &AppModel::panelIsKeyChanged, this, &MonthModel::changed);
    connect(&model_, &AppModel::dueAlarmsChanged, this, &MonthModel::changed);
    connect(&model_, &AppModel::zoneChanged, this, &MonthModel::changed);
    connect(&model_, &AppModel::revisionChanged, this, &MonthModel::revisionChanged);
}

Instant AppMonthModel::month() const {
    return model_.month();
}

void AppMonthModel::setMonth(Instant month) {
    model_.setMonth(month);
}

std::vector<DayKey> AppMonthModel::gridDays() const {
    return model_.gridDays();
}

std::vector<EventInstance> AppMonthModel::instances(DayKey day) const {
    return model_.instancesOn(day);
}

DaySummary AppMonthModel::daySummary(DayKey day, int limit) const {
    return model_.daySummary(day, limit);
}

std::int64_t AppMonthModel::revision() const {
    return model_.revision();
}

bool AppMonthModel::panelIsKey() const {
    return model_.panelIsKey();
}

bool AppMonthModel::hasDueAlarms() const {
    return !model_.dueAlarms().empty();
}

Calendar AppMonthModel::calendar() const {
    return model_.zone();
}

Instant AppMonthModel::now() const {
    return model_.now();
}

void AppMonthModel::shiftMonth(int months) {
    model_.shiftMonth(months);
}

void AppMonthModel::reloadVisible() {
    model_.reloadVisible();
}

void AppMonthModel::scheduleRebuild(bool immediately) {
    model_.scheduleRebuild(immediately);
}

CalendarEvent AppMonthModel::newEvent(std::optional<DayKey> day) {
    return model_.newEvent(day);
}

void AppMonthModel::moveEvent(std::int64_t eventId, Instant instanceStart, DayKey toDay) {
    model_.moveEvent(eventId, instanceStart, toDay); // the model reports its own failures
}

std::optional<CalendarEvent> AppMonthModel::storedEvent(std::int64_t id) const {
    return model_.store().event(id);
}

void AppMonthModel::applyTimeZoneShift() {
    model_.setZone(model_.preferences().displayZone());
}

void AppMonthModel::notifyChanged() {
    emit changed();
}

} // namespace harbinet
