// How Outlook's events and recurrence patterns, as the automation script exchanges them in JSON,
// map to and from stored events and RRULE text.
//
// Outlook speaks its own vocabulary: plain-text content, free/busy texts, recurrence types such
// as "absolute monthly" with a day-of-week object and an ordinal where 5 means the last. What a
// pattern leaves out (the weekday of a weekly pattern, the day and month of a yearly one) is
// taken from a reference start in the user's calendar: a timed event's start, or the local
// midnight that begins an all-day event's first day. Parts of a rule that a pattern cannot carry
// (several ordinals, BYYEARDAY, the week start, exception dates) are lost on the way out.
//
// Dates travel as RFC 3339 internet date-times, written in UTC with milliseconds
// (2024-03-15T08:30:00.000Z) and read with or without a fraction and with any offset.
#pragma once

#include "Records/CalendarEvent.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::outlookMapping {

// Index = busyStatus.
inline constexpr std::array<std::string_view, 4> freeBusy{"free", "tentative", "busy", "out of office"};
// Index + 1 = weekday number (1 = Sunday ... 7 = Saturday).
inline constexpr std::array<std::string_view, 7> dayNames{"sunday",   "monday", "tuesday", "wednesday",
                                                          "thursday", "friday", "saturday"};

// 2024-03-15T08:30:00.000Z.
std::string dateText(Instant t);
// An internet date-time with or without fractional seconds; none when it does not read.
std::optional<Instant> parseDate(std::string_view text);

// The instant whose day, month and weekday in `user` stand in for what a pattern leaves out.
Instant referenceStart(const CalendarEvent& event, const Calendar& user);

// One row of the "list" answer as a stored event, or none without a text "id" and a readable
// "startTime". `now` is the creation time.
std::optional<CalendarEvent> event(const nlohmann::json& row, const Calendar& user, Instant now);
// A recurrence object as RRULE text.
std::string rrule(const nlohmann::json& recurrence, Instant referenceStart, const Calendar& user);
// The props object of a write item: always the same twelve keys.
nlohmann::json props(const CalendarEvent& event, const Calendar& user);
// RRULE text as a recurrence object, or none when the text holds no rule Outlook can repeat by.
std::optional<nlohmann::json> record(std::string_view rruleText, Instant referenceStart,
                                     const Calendar& user);

} // namespace harbinet::outlookMapping
