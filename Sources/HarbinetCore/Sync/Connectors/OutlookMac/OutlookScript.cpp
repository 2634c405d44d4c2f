// The commands the Outlook connector sends its automation script, and how their answers are read.
#include "Sync/Connectors/OutlookMac/OutlookScript.h"

#include "Sync/Contract/SyncError.h"
#include "Util/OutsideJson.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;

bool isArrayOfObjects(const Json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_object(); });
}

const std::string* textAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// A decimal 64-bit integer with an optional sign, and nothing else.
std::optional<std::int64_t> localIdFromKey(const std::string& text) {
    std::string_view digits(text);
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return value;
}

std::string payload(const Json& value) {
    try {
        return value.dump();
    } catch (const Json::exception&) {
        throw SyncError::server("Outlook: a change couldn't be written as JSON.");
    }
}

SyncError unexpectedAnswer(const char* command) {
    return SyncError::server(std::string("Outlook: unexpected answer to \"") + command + "\".");
}

} // namespace

OutlookScript::OutlookScript(OutlookScriptRun run) : run_(std::move(run)) {}

Json OutlookScript::json(const std::vector<std::string>& arguments) const {
    const std::string output = run_(arguments);
    std::optional<Json> parsed = outsideJson::parse(output);
    if (!parsed || !(parsed->is_array() || parsed->is_object())) {
        throw SyncError::server("Outlook: the script's answer isn't JSON.");
    }
    Json value = std::move(*parsed);
    if (value.is_object()) {
        if (const auto* error = textAt(value, "error")) {
            throw SyncError::server("Outlook: " + *error);
        }
    }
    return value;
}

OutlookScript::Check OutlookScript::check() const {
    const Json answer = json({"check"});
    Check result;
    if (answer.is_object()) {
        if (const auto* version = textAt(answer, "version")) {
            result.version = *version;
        }
        if (const auto events = answer.find("events");
            events != answer.end() && events->is_number_integer()) {
            result.events = events->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                               events->get<std::uint64_t>(), INT64_MAX))
                                                         : events->get<std::int64_t>();
        }
    }
    return result;
}

std::vector<RemoteCalendar> OutlookScript::calendars() const {
    const Json answer = json({"calendars"});
    std::vector<RemoteCalendar> calendars;
    if (!isArrayOfObjects(answer)) {
        return calendars;
    }
    for (const auto& entry : answer) {
        const auto* id = textAt(entry, "id");
        if (id == nullptr) {
            continue;
        }
        const auto* name = textAt(entry, "name");
        calendars.push_back(
            RemoteCalendar{*id, name != nullptr ? *name : "Calendar", std::nullopt, false, false});
    }
    return calendars;
}

std::vector<Json> OutlookScript::list() const {
    Json answer = json({"list"});
    if (!isArrayOfObjects(answer)) {
        throw unexpectedAnswer("list");
    }
    return answer.get<std::vector<Json>>();
}

Json OutlookScript::writeItem(const CalendarEvent& event, Json props) {
    Json item = Json::object();
    item["key"] = std::to_string(event.id());
    item["props"] = std::move(props);
    if (event.externalId) {
        item["id"] = *event.externalId;
    }
    if (event.calendarRemoteId) {
        item["calendar"] = *event.calendarRemoteId;
    }
    return item;
}

std::vector<PushResult> OutlookScript::push(const std::vector<CalendarEvent>& events,
                                            const PropsWriter& props) const {
    std::vector<PushResult> refusals;
    std::vector<const CalendarEvent*> deletions;
    std::vector<const CalendarEvent*> writes;
    for (const auto& event : events) {
        if (event.deleted) {
            deletions.push_back(&event);
        } else if (event.parentId) {
            refusals.push_back(
                PushResult{event.id(), std::nullopt, std::nullopt, false, refusedOccurrenceText});
        } else {
            writes.push_back(&event);
        }
    }

    std::vector<PushResult> results = std::move(refusals);

    Json outlookIds = Json::array();
    for (const auto* event : deletions) {
        if (event->externalId) {
            outlookIds.push_back(*event->externalId);
        }
    }
    if (!outlookIds.empty()) {
        json({"delete", payload(outlookIds)}); // the answer's content is not read
    }
    for (const auto* event : deletions) {
        results.push_back(PushResult{event->id(), std::nullopt, std::nullopt, true, std::nullopt});
    }

    if (writes.empty()) {
        return results;
    }
    Json items = Json::array();
    for (const auto* event : writes) {
        items.push_back(writeItem(*event, props(*event)));
    }
    const Json answer = json({"write", payload(items)});
    if (!isArrayOfObjects(answer)) {
        throw unexpectedAnswer("write");
    }
    for (const auto& entry : answer) {
        const auto* key = textAt(entry, "key");
        const auto localId = key != nullptr ? localIdFromKey(*key) : std::nullopt;
        if (!localId) {
            continue;
        }
        if (const auto* error = textAt(entry, "error")) {
            results.push_back(
                PushResult{*localId, std::nullopt, std::nullopt, false, refusedWritePrefix + *error});
        } else {
            const auto* id = textAt(entry, "id");
            results.push_back(PushResult{*localId,
                                         id != nullptr ? std::optional<std::string>(*id) : std::nullopt,
                                         std::nullopt, false, std::nullopt});
        }
    }
    return results;
}

} // namespace harbinet
