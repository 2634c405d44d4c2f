// Finding the copy that a create whose answer was lost left at a CRM service.
//
// HubSpot, Zoho CRM, Salesforce and monday.com take no record id of the client's choosing and
// no idempotency key on a create, and keep no field meant for another system's id without the
// account's own set-up (a custom property or field made by an administrator). So when the sync
// engine says an event's create was sent before without an answer, the connector asks the
// service's own search for records with the event's subject made no earlier than that send
// (less `clockSlack`), and takes the first whose identifying fields (start and end) are the
// ones it would write: a different event with the same subject at another time is never taken.
// Nothing is written into the user's text to find it by.
//
// Pure functions, safe from any thread.
#pragma once

#include "Util/Instant.h"

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace harbinet::lostCreate {

// How much earlier than the noted send a copy's creation stamp may read and still count: the
// service's clock and this machine's need not agree.
inline constexpr Milliseconds clockSlack{10 * 60 * 1000};

// The earliest creation stamp a copy of a create first sent at `sent` may carry.
Instant madeSince(Instant sent);

// Reads a service's date-time text; none when it is not one.
using DateReader = std::optional<Instant> (*)(std::string_view);

// Whether `found` (a record as the service answers it) holds what `written` (the record a create
// of the event sends) holds in each of `texts` (the same text; a missing or null field reads as
// empty) and `times` (date-times naming the same instant however each is spelled, read with
// `readDate`, parseInternetDateTime of Util/InternetDateTime.h by default).
bool sameEvent(const nlohmann::json& written, const nlohmann::json& found,
               std::initializer_list<const char*> texts, std::initializer_list<const char*> times,
               DateReader readDate = nullptr);

} // namespace harbinet::lostCreate
