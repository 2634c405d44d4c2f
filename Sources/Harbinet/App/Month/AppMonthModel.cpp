// The application's model as the month views see it.
#include "App/Month/AppMonthModel.h"

#include "App/Model/AppModel.h"
#include "App/Model/DueAlarms.h"
#include "App/Model/EventEditing.h"
#include "App/Model/ModelServices.h"
#include "App/Model/ShownMonth.h"
#include "App/Preferences/Preferences.h"
#include "Store/CalendarStore.h"

namespace harbinet {

// The application model is held by reference, so it must outlive this object. Signals are chained
// to the inherited ones: a new month, a panel focus change, an alarm change and a zone change all
// arrive as `changed`, which carries no detail, so a listener has to read the values again.
AppMonthModel::AppMonthModel(AppModel& model, QObject* parent) : MonthModel(parent), model_(model) {
    connect(&model_.shownMonth(), &ShownMonth::monthChanged, this, &MonthModel::changed);
    connect(&model_.shownMonth(), &ShownMonth::panelIsKeyChanged, this, &MonthModel::changed);
    connect(&model_.alarms(), &DueAlarms::changed, this, &MonthModel::changed);
    connect(&model_.services(), &ModelServices::zoneChanged, this, &MonthModel::changed);
    // Kept apart from `changed`, so a listener can tell a new revision from a change of the view's
    // state.
    connect(&model_.services(), &ModelServices::revisionChanged, this, &MonthModel::revisionChanged);
}

Instant AppMonthModel::month() const {
    return model_.shownMonth().month();
}

void AppMonthModel::setMonth(Instant month) {
    model_.shownMonth().setMonth(month);
}

std::vector<DayKey> AppMonthModel::gridDays() const {
    return model_.shownMonth().gridDays();
}

std::vector<EventInstance> AppMonthModel::instances(DayKey day) const {
    return model_.shownMonth().instancesOn(day);
}

DaySummary AppMonthModel::daySummary(DayKey day, int limit) const {
    return model_.shownMonth().daySummary(day, limit);
}

std::int64_t AppMonthModel::revision() const {
    return model_.services().revision();
}

bool AppMonthModel::panelIsKey() const {
    return model_.shownMonth().panelIsKey();
}

// Worked out from the alarm list at each call; the `DueAlarms::changed` connection tells views
// when to ask again.
bool AppMonthModel::hasDueAlarms() const {
    return !model_.alarms().list().empty();
}

// Returned by value: a copy kept across a zone change still has the old zone, so fetch it again
// after `changed`.
Calendar AppMonthModel::calendar() const {
    return model_.services().zone();
}

Instant AppMonthModel::now() const {
    return model_.services().now();
}

void AppMonthModel::shiftMonth(int months) {
    model_.shownMonth().shiftMonth(months);
}

void AppMonthModel::reloadVisible() {
    model_.shownMonth().reloadVisible();
}

void AppMonthModel::scheduleRebuild(bool immediately) {
    model_.services().scheduleRebuild(immediately);
}

CalendarEvent AppMonthModel::newEvent(std::optional<DayKey> day) {
    return model_.editing().newEvent(day);
}

void AppMonthModel::moveEvent(std::int64_t eventId, Instant instanceStart, DayKey toDay) {
    model_.editing().moveEvent(eventId, instanceStart, toDay); // the model reports its own failures
}

// Asks the store by event id rather than searching the month's instances, so the event need not be
// on show.
std::optional<CalendarEvent> AppMonthModel::storedEvent(std::int64_t id) const {
    return model_.services().store().event(id);
}

// The zone is read from the preferences here, so a new display zone must be stored there before
// this call.
void AppMonthModel::applyTimeZoneShift() {
    model_.services().setZone(model_.services().preferences().displayZone());
}

// Lets a caller outside this class trigger the signal by hand, without any value having changed.
void AppMonthModel::notifyChanged() {
    emit changed();
}

} // namespace harbinet
