// Changes of events: the planner's plans carried out on the store. See EventEditing.h; the
// rules themselves live in EventChanges.
#include "App/Model/EventEditing.h"

#include "App/Model/EventChanges.h"
#include "App/Model/ModelServices.h"
#include "App/Model/SourceOperations.h"
#include "App/Model/UserAlerts.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/AppLog.h"
#include "App/UI/QtText.h"
#include "Records/Category.h"
#include "Records/LocalSource.h"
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

EventEditing::EventEditing(ModelServices& state, SourceOperations& sources)
    : services_(state), sources_(sources) {}

std::string EventEditing::exceptionKey(const CalendarEvent& event, Instant instanceStart) const {
    return eventChanges::exceptionKey(event, instanceStart, services_.zone());
}

CalendarEvent EventEditing::newEvent(std::optional<DayKey> day) const {
    const Instant current = services_.now();
    const DayKey on = day.value_or(DayKey::from(current, services_.zone()));
    const Instant start = eventChanges::newEventStart(on, current, services_.zone());
    const int minutes = eventChanges::newEventMinutes(services_.preferences().get(pref::defaultDuration));
    CalendarEvent event("", start, start + std::chrono::minutes{minutes}, false);
    event.createDate = current;
    event.modifiedPC = current;
    event.sourceId = sources_.sourceForNewEvents();
    // Stored texts that name no zone, category or activity type read as their defaults.
    const std::optional<Calendar> eventZone = services_.preferences().defaultZone();
    event.eventTZ = (eventZone ? *eventZone : services_.zone()).zoneId();
    if (const std::string category = stdText(services_.preferences().get(pref::defaultCategory));
        !category.empty()) {
        const std::vector<Category> known = services_.store().categories();
        if (std::any_of(known.begin(), known.end(), [&](const Category& c) { return c.name == category; })) {
            event.categories = {category};
        }
    }
    if (const QString activity = services_.preferences().get(pref::defaultActivity);
        services_.preferences().activityTypes().contains(activity)) {
        event.activityType = stdText(activity);
    }
    if (event.sourceId != localSourceId) {
        for (const SourceCalendar& calendar : services_.store().calendars(event.sourceId)) {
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
    services_.alerts().show(outlookBlockedMessage, outlookBlockedText);
    return true;
}

void EventEditing::afterChange(const std::string& sourceId, bool indexUpdated) {
    if (indexUpdated) {
        // The store has told its observers (the reload is queued); the alarms follow the rows.
        services_.indexFollowedWrite();
    } else {
        services_.scheduleRebuild(false);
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
    const eventChanges::SavePlan plan = eventChanges::planSave(
        event, original, instanceStart, scope, services_.now(), originalKind, services_.zone());
    ChangeResult result = ChangeResult::ok();
    CalendarStore::IndexFollow follow;
    try {
        // One transaction: an occurrence's exception date never lands without its detached
        // copy, which would make the occurrence vanish; the index follows in it.
        services_.store().saveAll(plan.writes, &follow);
    } catch (const std::exception& error) {
        appLog()->error("Save failed: {}", error.what());
        services_.alerts().show("Couldn't save the event", plainStoreError(error));
        result = ChangeResult::failed(plainStoreError(error));
    }
    if (result.isOk()) {
        try {
            // A category added now colours the event: the index updated without it is rebuilt.
            if (services_.store().ensureCategories(plan.event.categories) > 0) {
                follow.updated = false;
            }
        } catch (const std::exception& error) {
            // The event is saved; only its category entries are missing.
            appLog()->error("Save failed: {}", error.what());
            services_.alerts().show("Couldn't save the event", plainStoreError(error));
            follow.updated = false;
        }
    }
    afterChange(plan.event.sourceId, follow.updated);
    return result;
}

ChangeResult EventEditing::deleteEvent(const CalendarEvent& event, std::optional<Instant> instanceStart,
                                       EditScope scope) {
    if (outlookOccurrenceBlocked(event, scope)) {
        return ChangeResult::refused(outlookBlockedMessage);
    }
    const eventChanges::DeletePlan plan =
        eventChanges::planDelete(event, instanceStart, scope, services_.now(), services_.zone());
    ChangeResult result = ChangeResult::ok();
    // Each write updates the index for what it changed; one that could not leaves it to a rebuild.
    bool indexUpdated = true;
    const auto follow = [&indexUpdated](const std::function<void(CalendarStore::IndexFollow*)>& write) {
        CalendarStore::IndexFollow follow;
        write(&follow);
        indexUpdated = indexUpdated && follow.updated;
    };
    try {
        switch (plan.kind) {
        case eventChanges::DeletePlan::Kind::nothing:
            break;
        case eventChanges::DeletePlan::Kind::exceptionDate:
            follow([&](CalendarStore::IndexFollow* f) { services_.store().save(*plan.exceptionSave, f); });
            break;
        case eventChanges::DeletePlan::Kind::softDelete:
            if (plan.seriesMark) {
                follow([&](CalendarStore::IndexFollow* f) { services_.store().save(*plan.seriesMark, f); });
            }
            follow([&](CalendarStore::IndexFollow* f) { services_.store().softDelete(plan.id, f); });
            if (plan.clearDirtyAfter) {
                // A purged row (gone while the editor was open) has nothing left to clear.
                if (auto stored = services_.store().event(plan.id)) {
                    stored->dirty = false;
                    follow([&](CalendarStore::IndexFollow* f) { services_.store().save(*stored, f); });
                }
            }
            break;
        }
    } catch (const std::exception& error) {
        appLog()->error("Delete failed: {}", error.what());
        services_.alerts().show("Couldn't delete the event", plainStoreError(error));
        result = ChangeResult::failed(plainStoreError(error));
        indexUpdated = false;
    }
    afterChange(event.sourceId, indexUpdated);
    return result;
}

void EventEditing::restore(std::int64_t id) {
    // The undo of a delete has no one left to tell: the failure is logged and the event stays
    // as the store holds it.
    CalendarStore::IndexFollow follow;
    try {
        services_.store().restore(id, &follow);
    } catch (const std::exception& error) {
        appLog()->error("Restore failed: {}", error.what());
    }
    const auto stored = services_.store().event(id);
    if (stored && stored->sourceId == localSourceId) {
        CalendarEvent clean = *stored;
        clean.dirty = false;
        try {
            // Only the dirty flag changes, which the index does not hold.
            services_.store().save(clean);
        } catch (const std::exception& error) {
            appLog()->error("Restore failed: {}", error.what());
        }
    }
    afterChange(stored ? stored->sourceId : std::string(localSourceId), follow.updated);
}

ChangeResult EventEditing::moveEvent(std::int64_t eventId, Instant instanceStart, DayKey toDay) {
    const auto stored = services_.store().event(eventId);
    if (!stored) {
        return ChangeResult::ok();
    }
    const auto plan = eventChanges::planMove(*stored, instanceStart, toDay, services_.zone());
    if (!plan) {
        return ChangeResult::ok();
    }
    return save(plan->moved, stored, plan->instanceStart, plan->scope);
}

} // namespace harbinet
