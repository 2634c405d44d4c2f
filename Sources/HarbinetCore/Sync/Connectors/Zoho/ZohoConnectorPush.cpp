// The Zoho push: one request per dirty event, each answer read per record.
//
// Zoho answers a write with HTTP 200 even when it refuses the record; the refusal is the
// "code" of the record's entry in the answer's "data" list. A save or a delete counts as done
// only when that code is "SUCCESS": anything else keeps the event dirty with an error (a
// deleted one stays deleted), because a save taken as done is never sent again and a
// confirmed delete removes the local row for good.
//
// An update names only the fields changed since the event's base ("Update Records" changes the
// fields sent and keeps the rest), so a rename never rewrites a call's type or duration. An
// update of a record Zoho no longer has is refused with "INVALID_DATA" on the field "id" ("the
// id given seems to be invalid"): the event is then reported deleted, and the engine keeps the
// user's version.
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/CRM/CRMUpdate.h"
#include "Sync/Connectors/CRM/LostCreate.h"
#include "Sync/Connectors/Zoho/ZohoConnector.h"
#include "Sync/Contract/ChangedFields.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/TransportError.h"
#include "Util/JsonField.h"
#include "Util/UrlEncoding.h"

#include <array>
#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using changedFields::fieldSet;

// Which event fields each written field carries; "Call_Type" has none, so only a create sends it.
const std::array<changedFields::FieldSource, 6> eventSources{{
    {"Event_Title", fieldSet({EventField::subject})},
    {"Description", fieldSet({EventField::note})},
    {"Venue", fieldSet({EventField::location})},
    {"All_day", fieldSet({EventField::timing})},
    {"Start_DateTime", fieldSet({EventField::timing})},
    {"End_DateTime", fieldSet({EventField::timing})},
}};
const std::array<changedFields::FieldSource, 4> callSources{{
    {"Subject", fieldSet({EventField::subject})},
    {"Description", fieldSet({EventField::note})},
    {"Call_Start_Time", fieldSet({EventField::timing})},
    {"Call_Duration", fieldSet({EventField::timing})},
}};

// The answer's entry for the one record sent: the first element of "data", when it is an object.
const Json* recordEntry(const Json& answer) {
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_array() || data->empty() || !data->front().is_object()) {
        return nullptr;
    }
    return &data->front();
}

// What the entry says went wrong: its message, else its code, as one line with the session's
// secrets hidden.
std::string refusalText(const Json& entry, const std::string& code, const Redactor& redactor) {
    return redactor.line(jsonField<std::string>(entry, "message").value_or(code));
}

// Whether a refused update's entry says the record id names no record (any more).
bool recordGone(const Json& entry) {
    if (jsonField<std::string>(entry, "code") != "INVALID_DATA") {
        return false;
    }
    const auto details = entry.find("details");
    return details != entry.end() && details->is_object() &&
           jsonField<std::string>(*details, "api_name") == "id";
}

bool hasExternalId(const CalendarEvent& event) {
    return event.externalId && !event.externalId->empty();
}

} // namespace

std::vector<PushResult> ZohoConnector::push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                            const Lookup& base) {
    return pushAfterLostCreates(events, lookup, base, {});
}

std::vector<PushResult> ZohoConnector::pushAfterLostCreates(const std::vector<CalendarEvent>& events,
                                                            const Lookup& /*lookup*/, const Lookup& base,
                                                            const SentCreates& sent) {
    std::vector<PushResult> results;
    results.reserve(events.size());
    for (const auto& event : events) {
        const std::string module = moduleOf(event);
        try {
            results.push_back(event.deleted ? pushDeletion(event, module)
                                            : pushSave(event, module, base, sent));
        } catch (const SyncError& error) {
            results.push_back(
                PushResult{event.id(), std::nullopt, std::nullopt, false, error.errorDescription()});
        } catch (const TransportError& error) {
            results.push_back(PushResult{event.id(), std::nullopt, std::nullopt, false,
                                         "Zoho: " + std::string(error.what())});
        } catch (const SyncStopped&) {
            // The application is quitting: what was sent so far is reported, the rest stays dirty.
            break;
        }
    }
    return results;
}

PushResult ZohoConnector::pushDeletion(const CalendarEvent& event, const std::string& module) const {
    PushResult result{event.id(), std::nullopt, std::nullopt, true, std::nullopt};
    if (!hasExternalId(event)) {
        return result; // never reached Zoho
    }
    const Answer answer = send("DELETE", module + "?ids=" + urlEncoding::queryComponent(*event.externalId),
                               std::nullopt, std::nullopt);
    const Json* entry = recordEntry(answer.object);
    const auto code = entry ? jsonField<std::string>(*entry, "code") : std::nullopt;
    if (code == "SUCCESS") {
        return result;
    }
    const std::string why =
        entry ? refusalText(*entry, code.value_or(""), oauth_->redactor()) : std::string();
    result.deleted = false;
    result.error = "Zoho didn't delete “" + event.subject + "” (" +
                   (why.empty() ? std::string("the answer didn't confirm it") : why) + ").";
    return result;
}

std::optional<std::string> ZohoConnector::lostCopy(const CalendarEvent& event, const std::string& module,
                                                   const Json& written, const SentCreates& sent) const {
    const auto at = sent ? sent(event.id()) : std::nullopt;
    if (!at) {
        return std::nullopt;
    }
    const bool call = module == callsModule;
    const char* title = call ? "Subject" : "Event_Title";
    // "Search Records": criteria "(field:operator:value)" joined with "and"; a parenthesis, a
    // comma or a backslash in a value is escaped with a backslash.
    std::string since = utcText(lostCreate::madeSince(*at));
    if (since.ends_with('Z')) {
        since.replace(since.size() - 1, 1, "+00:00"); // the offset form Zoho writes date-times in
    }
    std::string criteria = "(Created_Time:greater_equal:" + since + ")";
    if (const std::string subject = CRM::text(written, title); !subject.empty()) {
        std::string escaped;
        for (const char c : subject) {
            if (c == '(' || c == ')' || c == ',' || c == '\\') {
                escaped += '\\';
            }
            escaped += c;
        }
        criteria = "((" + std::string(title) + ":equals:" + escaped + ") and " + criteria + ")";
    }
    // No match answers 204, which reads as an empty object.
    const Answer answer = send("GET", module + "/search?criteria=" + urlEncoding::queryComponent(criteria),
                               std::nullopt, std::nullopt);
    const auto data = answer.object.find("data");
    if (data == answer.object.end() || !data->is_array()) {
        return std::nullopt;
    }
    for (const auto& found : *data) {
        const bool same =
            call ? lostCreate::sameEvent(written, found, {title, "Call_Duration"}, {"Call_Start_Time"})
                 : lostCreate::sameEvent(written, found, {title, "All_day"},
                                         {"Start_DateTime", "End_DateTime"});
        if (std::string id = CRM::text(found, "id"); same && !id.empty()) {
            return id;
        }
    }
    return std::nullopt;
}

PushResult ZohoConnector::pushSave(const CalendarEvent& event, const std::string& module, const Lookup& base,
                                   const SentCreates& sent) const {
    Json fields = record(event, module, zone_);
    // A copy an unanswered create made is updated with the event as it is now.
    const std::optional<std::string> takenOver =
        hasExternalId(event) ? std::nullopt : lostCopy(event, module, fields, sent);
    if (takenOver) {
        fields["id"] = *takenOver;
    }
    const bool update = hasExternalId(event) || takenOver;
    if (hasExternalId(event)) {
        // Without a base the service's copy is unknown here: the whole record goes, as before.
        if (const auto agreed = CRM::baseOf(event, base)) {
            const EventFields changed = eventFields::toSend(event, &*agreed);
            const bool call = module == callsModule;
            fields = call ? changedFields::onlyChanged(fields, callSources, changed)
                          : changedFields::onlyChanged(fields, eventSources, changed);
            // A call moved but as long as before keeps its duration as Zoho has it (a call
            // shorter than a minute is stored a minute long here).
            if (call && !CRM::lengthChanged(event, agreed)) {
                fields.erase("Call_Duration");
            }
        }
        if (fields.empty()) {
            return PushResult{event.id(), event.externalId, std::nullopt, false, std::nullopt};
        }
        fields["id"] = *event.externalId;
    }
    const Answer answer =
        send(update ? "PUT" : "POST", module, Json{{"data", Json::array({fields})}}, std::nullopt);

    PushResult result{event.id(), std::nullopt, std::nullopt, false, std::nullopt};
    const Json* entry = recordEntry(answer.object);
    if (!entry) {
        // Zoho answers every save with the record's own entry; without one it may not have it.
        result.error = "Zoho didn't save \u201C" + event.subject + "\u201D (the answer didn't confirm it).";
        return result;
    }
    // Only the code "SUCCESS" says the record was saved: an entry without one says nothing.
    if (update && recordGone(*entry)) {
        result.deleted = true;
        result.externalId = takenOver; // names what was deleted there
        return result;
    }
    if (const auto code = jsonField<std::string>(*entry, "code"); code != "SUCCESS") {
        result.error =
            code ? "Zoho didn't save “" + event.subject + "” (" +
                       refusalText(*entry, *code, oauth_->redactor()) + ")."
                 : "Zoho didn't save \u201C" + event.subject + "\u201D (the answer didn't confirm it).";
        return result;
    }
    if (const auto details = entry->find("details"); details != entry->end() && details->is_object()) {
        if (std::string id = CRM::text(*details, "id"); !id.empty()) {
            result.externalId = std::move(id);
        }
    }
    // No id in the answer: an update keeps its own; a create stays without one. An id that
    // reads as empty text is no id: storing it would match no record ever again.
    if (!result.externalId && update) {
        result.externalId = takenOver ? takenOver : event.externalId;
    }
    return result;
}

} // namespace harbinet
