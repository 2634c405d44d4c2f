// The Graph push: one request per dirty event, each failure reported in that event's result.
//
// The pull stores a Graph series as its occurrences, each carrying the master's id in
// `seriesId`; an occurrence whose etag is `wholeSeriesEtag` stands for a change or deletion of
// the whole series, which is then sent to the master (without times or rule). A local series is
// sent once with its rule; when Graph answers with the series master, the occurrences the user
// had deleted locally are deleted from the new series (found among the master's instances), and
// the local record is given up: the series comes back through the next pull as its occurrences.
// When those deletions fail, a newly created master is deleted again so the next push can
// create it afresh, and the event stays dirty with the error.
//
// An update ("Update event": supply only the properties that should be updated) sends only the
// properties changed since the copy both sides last agreed on, so a subject edit leaves the
// start and end in the zone the event was made in; an update Graph answers with 404 (the event
// was deleted there) gives the event up, and the engine keeps the user's version among the
// deleted events. A create carries a transactionId derived from the local row (createKey): when
// the answer to a create is lost, Graph answers the next one with the event it already made.
#include "Sync/Connectors/Microsoft/GraphAddress.h"
#include "Sync/Connectors/Microsoft/GraphAnswer.h"
#include "Sync/Connectors/Microsoft/GraphConnector.h"
#include "Sync/Connectors/Microsoft/GraphEventBody.h"
#include "Sync/Connectors/Microsoft/GraphMapping.h"
#include "Sync/Contract/CreateKey.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncLog.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/Transport/TransportError.h"
#include "Util/DayKey.h"
#include "Util/UrlEncoding.h"

#include <set>
#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;

std::optional<std::string> present(const std::optional<std::string>& text) {
    return text && !text->empty() ? text : std::nullopt;
}

bool meansWholeSeries(const CalendarEvent& event) {
    return event.etag == wholeSeriesEtag && present(event.seriesId);
}

PushResult failed(const CalendarEvent& event, std::string error) {
    PushResult result;
    result.localId = *event.autoid;
    result.error = std::move(error);
    return result;
}

PushResult gone(const CalendarEvent& event) {
    PushResult result;
    result.localId = *event.autoid;
    result.deleted = true;
    return result;
}

std::string quoted(const std::string& subject) {
    return "\u201C" + subject + "\u201D";
}

std::string notSaved(const CalendarEvent& event, int status) {
    return "Microsoft didn't save " + quoted(event.subject) + " (" + std::to_string(status) + ").";
}

std::string occurrencesNotRemoved(const CalendarEvent& event, const std::string& detail) {
    return "Microsoft didn't remove the deleted occurrences of " + quoted(event.subject) + " (" + detail +
           ").";
}

bool deleteSucceeded(int status) {
    return status == 200 || status == 204 || status == 404;
}

// The zone the local series' exception days were taken in.
Calendar exceptionZone(const CalendarEvent& event, const Calendar& userZone) {
    if (event.allDay) {
        return Calendar::utc();
    }
    return Calendar::namedOr(event.rruleTZ, Calendar::namedOr(event.eventTZ, userZone));
}

} // namespace

std::vector<PushResult> GraphConnector::push(const std::vector<CalendarEvent>& events, const Lookup&,
                                             const Lookup& base) {
    std::vector<PushResult> results;
    for (const auto& event : events) {
        if (!event.autoid) {
            continue;
        }
        try {
            results.push_back(pushOne(event, base));
        } catch (const SyncError& error) {
            results.push_back(failed(event, error.errorDescription()));
        } catch (const TransportError& error) {
            results.push_back(failed(event, "Microsoft: " + std::string(error.what())));
        } catch (const SyncStopped&) {
            // The application is quitting: what was sent so far is reported, the rest stays dirty.
            break;
        }
    }
    return results;
}

PushResult GraphConnector::pushOne(const CalendarEvent& event, const Lookup& base) const {
    return event.deleted ? deleteEvent(event) : saveEvent(event, base);
}

PushResult GraphConnector::deleteEvent(const CalendarEvent& event) const {
    const auto externalId = present(event.externalId);
    if (!externalId) {
        return gone(event); // never reached Graph
    }
    const std::string& id = meansWholeSeries(event) ? *event.seriesId : *externalId;
    const HttpResponse response = request(address("/me/events/" + urlEncoding::pathSegment(id)), "DELETE");
    if (!deleteSucceeded(response.status)) {
        return failed(event, "Microsoft didn't delete an event (" + std::to_string(response.status) + ").");
    }
    return gone(event);
}

PushResult GraphConnector::saveEvent(const CalendarEvent& event, const Lookup& base) const {
    const auto externalId = present(event.externalId);
    const bool wholeSeries = externalId && meansWholeSeries(event);
    std::string url;
    Json body;
    if (wholeSeries) {
        url = address("/me/events/" + urlEncoding::pathSegment(*event.seriesId));
        body = graphEventBody::body(event, false, zone_);
    } else {
        // An occurrence never sends a rule; anything else sends its own, which must come through
        // unchanged or not at all.
        const bool occurrence = present(event.seriesId).has_value();
        if (!occurrence && !graphEventBody::repeatFits(event, zone_)) {
            return failed(event, "The repeat rule of " + quoted(event.subject) +
                                     " can't be stored in Microsoft 365.");
        }
        body = graphEventBody::body(event, true, zone_);
        if (occurrence) {
            body.erase("recurrence");
        }
        if (externalId) {
            url = address("/me/events/" + urlEncoding::pathSegment(*externalId));
        } else if (const auto calendar = present(event.calendarRemoteId)) {
            url = address("/me/calendars/" + urlEncoding::pathSegment(*calendar) + "/events");
        } else {
            url = address("/me/events");
        }
    }

    if (externalId) {
        const auto agreed = base ? base(*event.autoid) : std::nullopt;
        body = graphEventBody::changedPart(body, eventFields::toSend(event, agreed ? &*agreed : nullptr));
        if (body.empty()) {
            // Nothing Graph keeps changed (the colour, say): the row is in step as it is.
            return PushResult(*event.autoid, externalId, event.etag, false, std::nullopt);
        }
    } else {
        body["transactionId"] = createKey::of(event);
    }

    const HttpResponse response = request(url, externalId ? "PATCH" : "POST", body);
    if (externalId && (response.status == 404 || response.status == 410)) {
        return gone(event); // deleted in the account: the engine keeps the user's version
    }
    if (response.status < 200 || response.status > 299) {
        return failed(event, notSaved(event, response.status));
    }
    const Json answer = graphAnswer::object(response.body).value_or(Json::object());
    const std::string* answerId = graphAnswer::text(answer, "id");
    const std::string* type = graphAnswer::text(answer, "type");
    if (answerId == nullptr && graphAnswer::text(answer, "@odata.etag") == nullptr) {
        // Not the event Graph answers a save with: the save cannot be taken as done.
        return failed(event,
                      "Microsoft didn't save " + quoted(event.subject) + " (its answer could not be read).");
    }

    if (body.contains("recurrence") && type != nullptr && *type == "seriesMaster") {
        const std::optional<std::string> masterId =
            answerId ? std::optional<std::string>(*answerId) : externalId;
        if (!event.exceptionDates.empty()) {
            const auto failure = masterId ? removeExceptedOccurrences(event, *masterId)
                                          : std::optional<std::string>(occurrencesNotRemoved(event, "no id"));
            if (failure) {
                if (!externalId && masterId) {
                    discardCreatedSeries(*masterId);
                }
                return failed(event, *failure);
            }
        }
        return gone(event);
    }

    PushResult result;
    result.localId = *event.autoid;
    // A whole-series change answers with the master; the local record stays the occurrence it
    // is, or the next pull would add that occurrence a second time and a later delete of this
    // record would delete the whole series.
    result.externalId = answerId && !wholeSeries ? std::optional<std::string>(*answerId) : externalId;
    if (const std::string* etag = graphAnswer::text(answer, "@odata.etag")) {
        result.etag = *etag;
    }
    if (!externalId && answerId != nullptr) {
        if (auto failure = catchUpRepeatedCreate(event, body, answer, *answerId, result.etag)) {
            return failed(event, std::move(*failure));
        }
    }
    return result;
}

std::optional<std::string> GraphConnector::catchUpRepeatedCreate(const CalendarEvent& event, const Json& body,
                                                                 const Json& answer, const std::string& id,
                                                                 std::optional<std::string>& etag) const {
    // The fields Graph keeps of what a create sends.
    static const EventFields carried = [] {
        EventFields fields;
        for (const auto field :
             {EventField::subject, EventField::note, EventField::location, EventField::categories,
              EventField::timing, EventField::alarm, EventField::busyStatus, EventField::privacy}) {
            fields.set(eventFields::bit(field));
        }
        return fields;
    }();
    const auto made =
        graphMapping::remoteEvent(answer, event.calendarRemoteId.value_or(""), zone_, environment_.now());
    if (!made || made->deleted) {
        return std::nullopt;
    }
    CalendarEvent there = made->event;
    there.eventTZ = event.eventTZ; // the answer's times are UTC; its zone is not compared
    Json part = graphEventBody::changedPart(body, eventFields::differing(there, event) & carried);
    part.erase("recurrence");
    if (part.empty()) {
        return std::nullopt; // the usual case: the event as it was just sent
    }
    const HttpResponse response =
        request(address("/me/events/" + urlEncoding::pathSegment(id)), "PATCH", part);
    if (response.status < 200 || response.status > 299) {
        return notSaved(event, response.status);
    }
    const Json patched = graphAnswer::object(response.body).value_or(Json::object());
    if (const std::string* tag = graphAnswer::text(patched, "@odata.etag")) {
        etag = *tag;
    }
    return std::nullopt;
}

std::optional<std::string> GraphConnector::removeExceptedOccurrences(const CalendarEvent& event,
                                                                     const std::string& masterId) const {
    std::set<DayKey> days;
    for (const auto& text : event.exceptionDates) {
        if (const auto day = DayKey::parse(text)) {
            days.insert(*day);
        }
    }
    if (days.empty()) {
        return std::nullopt;
    }
    // A day of slack on both sides: an instance's UTC start can lie on a neighbouring day of
    // the local day it falls on.
    const Instant from{days.begin()->adding(-1).days()};
    const Instant to{days.rbegin()->adding(2).days()};
    const Calendar dayZone = exceptionZone(event, zone_);
    std::string url = address("/me/events/" + urlEncoding::pathSegment(masterId) +
                              "/instances?startDateTime=" + graphAddress::isoText(from) +
                              "&endDateTime=" + graphAddress::isoText(to) + "&$select=id,start");
    try {
        std::vector<std::string> excepted;
        PagingGuard guard("Microsoft");
        while (true) {
            checkLink(url);
            guard.nextPage(url);
            const HttpResponse response = request(url, "GET");
            if (response.status != 200) {
                return occurrencesNotRemoved(event, std::to_string(response.status));
            }
            const Json page = graphAnswer::page(response.body);
            for (const Json& item : graphAnswer::items(page)) {
                const std::string* id = graphAnswer::text(item, "id");
                const std::string* start =
                    item.contains("start") ? graphAnswer::text(item["start"], "dateTime") : nullptr;
                const auto instant = start ? graphMapping::parseUTC(*start) : std::nullopt;
                if (id != nullptr && !id->empty() && instant &&
                    days.contains(DayKey::from(*instant, dayZone))) {
                    excepted.push_back(*id);
                }
            }
            const std::string* next = graphAnswer::text(page, "@odata.nextLink");
            if (next == nullptr) {
                break;
            }
            url = *next;
        }
        for (const auto& id : excepted) {
            const HttpResponse response =
                request(address("/me/events/" + urlEncoding::pathSegment(id)), "DELETE");
            if (!deleteSucceeded(response.status)) {
                return occurrencesNotRemoved(event, std::to_string(response.status));
            }
        }
    } catch (const SyncError& error) {
        return occurrencesNotRemoved(event, error.errorDescription());
    } catch (const TransportError& error) {
        return occurrencesNotRemoved(event, error.what());
    }
    return std::nullopt;
}

void GraphConnector::discardCreatedSeries(const std::string& masterId) const {
    try {
        const HttpResponse response =
            request(address("/me/events/" + urlEncoding::pathSegment(masterId)), "DELETE");
        if (deleteSucceeded(response.status)) {
            return;
        }
        syncLog::logger()->error("Microsoft: a new series could not be taken back (HTTP {})",
                                 response.status);
    } catch (const SyncError& error) {
        syncLog::logger()->error("Microsoft: a new series could not be taken back: {}", error.what());
    } catch (const TransportError& error) {
        syncLog::logger()->error("Microsoft: a new series could not be taken back: {}", error.what());
    }
}

} // namespace harbinet
