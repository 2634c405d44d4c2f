// The push: one request per dirty event, in the engine's order (series before their detached
// occurrences), each failure kept to its own event's result.
//
// A changed event is patched (events.patch) with only the fields changed since the copy both
// sides last agreed on, so what the user did not touch stays as the service has it, and with its
// etag as If-Match, so an edit made at the service in the meantime is never overwritten: the
// service answers 412, and the connector reads the event as the service has it now and hands it
// back for the engine to merge. An event deleted at the service answers a patch with 404 or 410
// (412 under If-Match, its etag having changed with the deletion): the result says it is gone,
// and the engine keeps the user's version among the deleted events. A detached occurrence
// that was never sent is patched as the occurrence of its series that it replaces, named by
// the series id and its scheduled start. A patch that writes reminders first reads the
// service's copy, whose reminders it keeps unless the alarm changed here
// (GoogleConnector::preparePatch).
//
// A new event is inserted under an id chosen here (createKey, base32hex as events.insert
// allows), the same on every attempt: when the answer to an insert was lost, the next attempt
// meets 409 "duplicate", and the event already there is taken over and patched instead of a
// second one being made.
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/Connectors/Google/GoogleJson.h"
#include "Sync/Contract/CreateKey.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/TransportError.h"
#include "Util/UrlEncoding.h"

#include <map>
#include <utility>

namespace harbinet {

struct GoogleConnector::PushContext {
    const Lookup& lookup;
    const Lookup& base;
    std::string userZone;
    // External ids that events of this push were given, by local id: a series created here has
    // no id in the store yet when its detached occurrences follow it.
    std::map<std::int64_t, std::string> createdIds;
};

namespace {

using Json = nlohmann::json;

bool hasId(const std::optional<std::string>& id) {
    return id && !id->empty();
}

PushResult goneThere(std::int64_t localId) {
    PushResult result;
    result.localId = localId;
    result.deleted = true;
    return result;
}

PushResult failure(std::int64_t localId, std::string text) {
    PushResult result;
    result.localId = localId;
    result.error = std::move(text);
    return result;
}

std::string didNotSave(const CalendarEvent& event, const std::string& reason) {
    return "Google didn't save \u201C" + event.subject + "\u201D (" + reason + ").";
}

// The service merges the objects of a PATCH into what it holds, so a "start" with only "date"
// would keep the "dateTime" of a timed event (and be refused as an invalid time): the other
// form is cleared with null.
void clearOtherTimeForm(Json& payload) {
    for (const char* key : {"start", "end"}) {
        if (!payload.contains(key)) {
            continue; // the timing is not part of this patch
        }
        auto& time = payload[key];
        if (time.contains("date")) {
            time["dateTime"] = nullptr;
            time["timeZone"] = nullptr;
        } else {
            time["date"] = nullptr;
        }
    }
}

// The reminders of the service's copy with the one override this system reads as the alarm
// (the earliest, see the mapping) replaced by `wanted` (none: removed). The user's other
// overrides, e-mail ones included, stay as they are; the override keeps its method.
Json replacedReminder(const Json& current, const Json& wanted) {
    Json overrides = Json::array();
    const Json* owned = nullptr;
    for (const auto& item : googleJson::arrayAt(googleJson::objectAt(current, "reminders"), "overrides")) {
        if (!item.is_object()) {
            continue;
        }
        const auto minutes = item.find("minutes");
        if (minutes != item.end() && minutes->is_number_integer() &&
            (owned == nullptr || *minutes < owned->at("minutes"))) {
            owned = &item;
        }
    }
    for (const auto& item : googleJson::arrayAt(googleJson::objectAt(current, "reminders"), "overrides")) {
        if (item.is_object() && &item != owned) {
            overrides.push_back(item);
        }
    }
    if (!wanted.is_null()) {
        Json reminder = wanted;
        if (owned != nullptr) {
            if (const auto* method = googleJson::textAt(*owned, "method")) {
                reminder["method"] = *method;
            }
        }
        overrides.push_back(std::move(reminder));
    }
    return {{"useDefault", false}, {"overrides", std::move(overrides)}};
}

} // namespace

std::vector<PushResult> GoogleConnector::push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                              const Lookup& base) {
    PushContext context{lookup, base, userCalendar().zoneId(), {}};
    std::vector<PushResult> results;
    for (const auto& event : events) {
        if (!event.autoid) {
            continue; // never saved here, so there is no row to report on
        }
        const std::string calendar = hasId(event.calendarRemoteId) ? *event.calendarRemoteId : "primary";
        const std::string calendarPath = "calendars/" + urlEncoding::pathSegment(calendar) + "/events";
        PushResult result;
        try {
            result =
                event.deleted ? pushDeletion(event, calendarPath) : pushSave(event, calendarPath, context);
        } catch (const SyncError& error) {
            result = failure(*event.autoid, error.what());
        } catch (const TransportError& error) {
            result = failure(*event.autoid, "Google: " + std::string(error.what()));
        } catch (const SyncStopped&) {
            // The application is quitting: what was sent so far is reported, the rest stays dirty.
            break;
        }
        if (!result.error && hasId(result.externalId)) {
            context.createdIds[*event.autoid] = *result.externalId;
        }
        results.push_back(std::move(result));
    }
    return results;
}

PushResult GoogleConnector::pushDeletion(const CalendarEvent& event, const std::string& calendarPath) const {
    PushResult result;
    result.localId = *event.autoid;
    if (!hasId(event.externalId)) {
        result.deleted = true; // never sent: nothing to delete there
        return result;
    }
    const auto response =
        oauth_->send(request("DELETE", calendarPath + "/" + urlEncoding::pathSegment(*event.externalId)));
    const int status = response.status;
    if (status == 200 || status == 204 || status == 404 || status == 410) {
        result.deleted = true; // already gone counts as deleted
        return result;
    }
    return failure(result.localId, "Google didn't delete an event (" + std::to_string(status) + ").");
}

PushResult GoogleConnector::pushSave(const CalendarEvent& event, const std::string& calendarPath,
                                     PushContext& context) const {
    const std::int64_t localId = *event.autoid;
    std::optional<std::string> masterId;
    if (event.parentId) {
        if (const auto master = context.lookup ? context.lookup(*event.parentId) : std::nullopt) {
            masterId = master->externalId;
        }
        if (!hasId(masterId)) {
            if (const auto it = context.createdIds.find(*event.parentId); it != context.createdIds.end()) {
                masterId = it->second;
            }
        }
        if (!hasId(masterId)) {
            masterId.reset();
        }
    }

    Json fields = body(event, masterId, {}, context.userZone);
    try {
        (void)fields.dump(); // every later body is this one or a part of it
    } catch (const Json::exception&) {
        // Never send an empty body: a patch without one would be answered as saved.
        return failure(localId, didNotSave(event, "its text is not valid UTF-8"));
    }

    if (hasId(event.externalId)) {
        // The service holds the event: only what changed here since both sides agreed is sent.
        const auto agreed = context.base ? context.base(localId) : std::nullopt;
        fields = changedPart(fields, eventFields::toSend(event, agreed ? &*agreed : nullptr));
        if (fields.empty()) {
            // Nothing the service keeps changed (the colour, say): the row is in step as it is.
            return PushResult(localId, event.externalId, event.etag, false, std::nullopt);
        }
        const std::string eventPath = calendarPath + "/" + urlEncoding::pathSegment(*event.externalId);
        return sendPatch(event, eventPath, *event.externalId, std::move(fields),
                         hasId(event.etag) ? event.etag : std::nullopt, true);
    }
    if (masterId && event.originalInstanceDate) {
        // A detached occurrence never sent: the occurrence of its series that it replaces.
        const std::string remoteId = instanceId(*masterId, *event.originalInstanceDate, event.allDay);
        return sendPatch(event, calendarPath + "/" + urlEncoding::pathSegment(remoteId), remoteId,
                         std::move(fields), std::nullopt, false);
    }

    const std::string chosenId = createKey::of(event);
    fields["id"] = chosenId;
    HttpRequest insert = request("POST", calendarPath);
    insert.headers.emplace_back("Content-Type", "application/json");
    insert.body = fields.dump();
    const auto response = oauth_->send(insert);
    if (response.status == 409) {
        // The id is taken: an earlier attempt whose answer was lost made the event. It is this
        // event's own copy, brought up to date in place of a second one.
        fields.erase("id");
        auto result = sendPatch(event, calendarPath + "/" + urlEncoding::pathSegment(chosenId), chosenId,
                                std::move(fields), std::nullopt, true);
        if (result.deleted) {
            result.externalId = chosenId; // made, then deleted at the service meanwhile
        }
        return result;
    }
    if (response.status < 200 || response.status > 299) {
        return failure(localId, didNotSave(event, std::to_string(response.status)));
    }
    const Json answer = googleJson::parseObject(response.body).value_or(Json::object());
    if (!answer.contains("id") && !answer.contains("etag")) {
        // Not the event Google answers a save with: taking it as done would leave a new event
        // marked sent with no id (never sent again).
        return failure(localId, didNotSave(event, "its answer could not be read"));
    }
    PushResult result;
    result.localId = localId;
    result.externalId = googleJson::idAt(answer, "id").value_or(chosenId);
    if (const auto* etag = googleJson::textAt(answer, "etag")) {
        result.etag = *etag;
    }
    return result;
}

PushResult GoogleConnector::sendPatch(const CalendarEvent& event, const std::string& eventPath,
                                      const std::string& remoteId, Json fields,
                                      const std::optional<std::string>& ifMatch, bool heldThere) const {
    const std::int64_t localId = *event.autoid;
    if (const auto failed = preparePatch(event, eventPath, fields)) {
        return failure(localId, *failed);
    }
    HttpRequest save = request("PATCH", eventPath);
    if (ifMatch) {
        save.headers.emplace_back("If-Match", *ifMatch);
    }
    save.headers.emplace_back("Content-Type", "application/json");
    save.body = fields.dump();

    const auto response = oauth_->send(save);
    if ((response.status == 404 || response.status == 410) && !heldThere) {
        // An occurrence never sent whose series has no such occurrence: nothing was deleted.
        return failure(localId, didNotSave(event, std::to_string(response.status)));
    }
    if (response.status == 404 || response.status == 410) {
        return goneThere(localId); // deleted at the service: the engine keeps the user's version
    }
    if (response.status == 412) {
        auto current = currentVersion(event, eventPath);
        if (current && current->deleted) {
            return goneThere(localId); // the etag changed because the event was deleted
        }
        auto result = failure(localId, "\u201C" + event.subject + "\u201D changed in Google too.");
        result.replacement = std::move(current);
        return result;
    }
    if (response.status < 200 || response.status > 299) {
        return failure(localId, didNotSave(event, std::to_string(response.status)));
    }
    const Json answer = googleJson::parseObject(response.body).value_or(Json::object());
    if (!answer.contains("id") && !answer.contains("etag") && response.status != 204) {
        // Not the event Google answers a save with: a change marked sent that may not be.
        return failure(localId, didNotSave(event, "its answer could not be read"));
    }
    PushResult result;
    result.localId = localId;
    result.externalId = googleJson::idAt(answer, "id").value_or(remoteId);
    if (const auto* etag = googleJson::textAt(answer, "etag")) {
        result.etag = *etag;
    }
    return result;
}

std::optional<std::string> GoogleConnector::preparePatch(const CalendarEvent& event,
                                                         const std::string& eventPath, Json& fields) const {
    clearOtherTimeForm(fields);
    if (!fields.contains("reminders")) {
        return std::nullopt;
    }
    // Reminders are the user's at the service too (several overrides, e-mail ones, the
    // calendar's default) and this system holds only one alarm: they are written only when
    // that alarm changed here, and then only the override it stands for is replaced.
    const auto response = oauth_->send(request("GET", eventPath));
    if (response.status == 404 || response.status == 410) {
        fields.erase("reminders"); // gone: the patch meets the same answer
        return std::nullopt;
    }
    if (response.status != 200) {
        return didNotSave(event, std::to_string(response.status));
    }
    const auto read = googleJson::parseObject(response.body);
    if (!read) {
        // Without the event as it stands, a reminders patch could drop the user's others.
        return didNotSave(event, "its current version could not be read");
    }
    const Json& current = *read;
    const auto held = remoteEvent(current, event.calendarRemoteId.value_or("primary"), now(), userCalendar());
    if (held && !held->deleted && !held->cancelledInstance && held->event.allDay == event.allDay &&
        held->event.alarmMins == event.alarmMins) {
        fields.erase("reminders");
        return std::nullopt;
    }
    const auto& wanted = fields["reminders"]["overrides"];
    fields["reminders"] = replacedReminder(current, wanted.empty() ? Json() : wanted.front());
    return std::nullopt;
}

std::optional<RemoteEvent> GoogleConnector::currentVersion(const CalendarEvent& event,
                                                           const std::string& eventPath) const {
    HttpResponse response;
    try {
        response = oauth_->send(request("GET", eventPath));
    } catch (const SyncError&) {
        return std::nullopt; // the change stays dirty and meets the conflict again next time
    } catch (const TransportError&) {
        return std::nullopt;
    }
    RemoteEvent gone;
    gone.deleted = true;
    gone.event.externalId = event.externalId;
    if (response.status == 404 || response.status == 410) {
        return gone;
    }
    if (response.status != 200) {
        return std::nullopt;
    }
    const auto answer = googleJson::parseObject(response.body);
    auto current =
        answer ? remoteEvent(*answer, event.calendarRemoteId.value_or("primary"), now(), userCalendar())
               : std::nullopt;
    if (!current) {
        return std::nullopt;
    }
    if (current->deleted || current->cancelledInstance) {
        return gone;
    }
    current->event.calendarRemoteId = event.calendarRemoteId; // the calendar the row already names
    return current;
}

} // namespace harbinet
