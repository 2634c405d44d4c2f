// Changes of events: the planner's plans carried out on the store. See EventEditing.h; the
// rules themselves live in EventChanges.
#include "App/Model/EventEditing.h"

#include "App/Model/EventChanges.h"
#include "App/Model/ModelState.h"
#include "App/Model/SourceOperations.h"
#include "App/Model/UserAlerts.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/AppLog.h"
#include "App/UI/QtText.h"
#include "Records/LocalSource.h"
#include "Records/Category.h"
#include "Store/CalendarStore.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace harbinet {
namespace {

constexpr char outlookBlockedMessage[] = "Change this occurrence in Outlook";
constexpr char outlookBlockedText[] =
    "Outlook for Mac doesn't let other apps change or delete one occurrence of a repeating event. "
    "Make that change in Outlook, or choose All Events here.";

} // namespace

EventEditing::EventEditing(ModelState& state, SourceOperations& sources) : state_(state), sources_(sources) {}

std::string EventEditing::exceptionKey(const CalendarEvent& event, Instant instanceStart) const {
    return eventChanges::exceptionKey(event, instanceStart, state_.zone());
}

CalendarEvent EventEditing::newEvent(std::optional<DayKey> day) const {
    const Instant current = state_.now();
    const DayKey on = day.value_or(DayKey::from(current, state_.zone()));
    const Instant start = eventChanges::newEventStart(on, current, state_.zone());
    const int minutes = eventChanges::newEventMinutes(state_.preferences().get(pref::defaultDuration));
    CalendarEvent event("", start, start + std::chrono::minutes{minutes}, false);
    event.createDate = current;
    event.modifiedPC = current;
    event.sourceId = sources_.sourceForNewEvents();
    // Stored texts that name no zone, category or activity type read as their defaults.
    const std::optional<Calendar> eventZone = state_.preferences().defaultZone();
    event.eventTZ = (eventZone ? *eventZone : state_.zone()).zoneId();
    if (const std::string category = stdText(state_.preferences().get(pref::defaultCategory)); !category.empty()) {
        const std::vector<Category> known = state_.store().categories();
        if (std::any_of(known.begin(), known.end(), [&](const Category& c) { return c.name == category; })) {
            event.categories = {category};
        }
    }
    if (const QString activity = state_.preferences().get(pref::defaultActivity);
        state_.preferences().activityTypes().contains(activity)) {
        event.activityType = stdText(activity);
    }
    if (event.sourceId != localSourceId) {
        for (const SourceCalendar& calendar : state_.store().calendars(event.sourceId)) {
            if (calendar.included && !calendar.readOnly) {
                event.calendarRemoteId = calendar.remoteId;
                break;
            }
        }
    }
    return event;
}

bool EventEditing::outlookOccurrenceBlocked(const std::optional<CalendarEvent>& original, EditScope scope) {
    if (!original || !eventChanges::occurrenceBlocked(original, scope, sources_.kindOf(original->sourceId))) {
        return false;
    }
    state_.alerts().show(outlookBlockedMessage, outlookBlockedText);
    return true;
}

void EventEditing::afterChange(const std::string& sourceId, bool indexUpdated,
                               const std::vector<std::int64_t>& changed, int notices) {
    if (indexUpdated) {
        // The store has told its observers (the reload is queued); the alarms follow the rows,
        // and the months built beyond the index's window take the change.
        state_.indexFollowedWrite(changed, notices);
    } else {
        state_.scheduleRebuild(false);
    }
    if (sourceId != localSourceId) {
        sources_.sync(sourceId);
    }
}

ChangeResult EventEditing::save(const CalendarEvent& event, const std::optional<CalendarEvent>& original,
                                std::optional<Instant> instanceStart, EditScope scope) {
    if (outlookOccurrenceBlocked(original, scope)) {
        return ChangeResult::refused(outlookBlockedMessage);
    }
    const std::optional<SourceKind> originalKind =
        original ? sources_.kindOf(original->sourceId) : std::optional<SourceKind>();
    const eventChanges::SavePlan plan = eventChanges::planSave(event, original, instanceStart, scope,
                                                               state_.now(), originalKind, state_.zone());
    ChangeResult result = ChangeResult::ok();
    CalendarStore::IndexFollow follow;
    std::vector<std::int64_t> changed;
    try {
        // One transaction: an occurrence's exception date never lands without its detached
        // copy, which would make the occurrence vanish; the index follows in it.
        for (const CalendarEvent& saved : state_.store().saveAll(plan.writes, &follow)) {
            changed.push_back(saved.id());
        }
    } catch (const std::exception& error) {
        appLog()->error("Save failed: {}", error.what());
        state_.alerts().show("Couldn't save the event", plainStoreError(error));
        result = ChangeResult::failed(plainStoreError(error));
    }
    if (result.isOk()) {
        try {
            // A category added now colours the event: the index updated without it is rebuilt.
            if (state_.store().ensureCategories(plan.event.categories) > 0) {
                follow.updated = false;
            }
        } catch (const std::exception& error) {
            // The event is saved; only its category entries are missing.
            appLog()->error("Save failed: {}", error.what());
            state_.alerts().show("Couldn't save the event", plainStoreError(error));
            follow.updated = false;
        }
    }
    afterChange(plan.event.sourceId, follow.updated, changed, 1);
    return result;
}

ChangeResult EventEditing::deleteEvent(const CalendarEvent& event, std::optional<Instant> instanceStart,
                                       EditScope scope) {
    if (outlookOccurrenceBlocked(event, scope)) {
        return ChangeResult::refused(outlookBlockedMessage);
    }
    const eventChanges::DeletePlan plan =
        eventChanges::planDelete(event, instanceStart, scope, state_.now(), state_.zone());
    ChangeResult result = ChangeResult::ok();
    // Each write updates the index for what it changed; one that could not leaves it to a rebuild.
    bool indexUpdated = true;
    int notices = 0;
    const auto follow = [&indexUpdated, &notices](const std::function<void(CalendarStore::IndexFollow*)>& write) {
        CalendarStore::IndexFollow follow;
        write(&follow);
        indexUpdated = indexUpdated && follow.updated;
        notices += follow.updated ? 1 : 0;
    };
    std::vector<std::int64_t> changed{plan.id};
    for (const auto* written : {&plan.exceptionSave, &plan.seriesMark}) {
        if (*written) {
            changed.push_back((*written)->id());
        }
    }
    try {
        switch (plan.kind) {
        case eventChanges::DeletePlan::Kind::nothing:
            break;
        case eventChanges::DeletePlan::Kind::exceptionDate:
            follow([&](CalendarStore::IndexFollow* f) { state_.store().save(*plan.exceptionSave, f); });
            break;
        case eventChanges::DeletePlan::Kind::softDelete:
            if (plan.seriesMark) {
                follow([&](CalendarStore::IndexFollow* f) { state_.store().save(*plan.seriesMark, f); });
            }
            follow([&](CalendarStore::IndexFollow* f) { state_.store().softDelete(plan.id, f); });
            if (plan.clearDirtyAfter) {
                // A purged row (gone while the editor was open) has nothing left to clear.
                if (auto stored = state_.store().event(plan.id)) {
                    stored->dirty = false;
                    follow([&](CalendarStore::IndexFollow* f) { state_.store().save(*stored, f); });
                }
            }
            break;
        }
    } catch (const std::exception& error) {
        appLog()->error("Delete failed: {}", error.what());
        state_.alerts().show("Couldn't delete the event", plainStoreError(error));
        result = ChangeResult::failed(plainStoreError(error));
        indexUpdated = false;
    }
    afterChange(event.sourceId, indexUpdated, changed, notices);
    return result;
}

void EventEditing::restore(std::int64_t id) {
    // The undo of a delete has no one left to tell: the failure is logged and the event stays
    // as the store holds it.
    CalendarStore::IndexFollow follow;
    try {
        state_.store().restore(id, &follow);
    } catch (const std::exception& error) {
        appLog()->error("Restore failed: {}", error.what());
    }
    const auto stored = state_.store().event(id);
    if (stored && stored->sourceId == localSourceId) {
        CalendarEvent clean = *stored;
        clean.dirty = false;
        try {
            // Only the dirty flag changes, which the index does not hold.
            state_.store().save(clean);
        } catch (const std::exception& error) {
            appLog()->error("Restore failed: {}", error.what());
        }
    }
    afterChange(stored ? stored->sourceId : std::string(localSourceId), follow.updated, {id}, 1);
}

ChangeResult EventEditing::moveEvent(std::int64_t eventId, Instant instanceStart, DayKey toDay) {
    const auto stored = state_.store().event(eventId);
    if (!stored) {
        return ChangeResult::ok();
    }
    const auto plan = eventChanges::planMove(*stored, instanceStart, toDay, state_.zone());
    if (!plan) {
        return ChangeResult::ok();
    }
    return save(plan->moved, stored, plan->instanceStart, plan->scope);
}

} // namespace harbinet
