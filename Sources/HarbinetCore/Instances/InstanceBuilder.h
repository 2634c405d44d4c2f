// Turns stored events and dated holidays into the flat list of occurrences that the instance
// index keeps: one instance for every occurrence of a visible event that touches the window,
// and one for every holiday near the window that no user event of the same name covers.
//
// Visibility: an event shows when its source is enabled and its calendar ("<source id>|<remote
// id>") is not excluded. Detached occurrences (children, `parentId` set) replace the
// occurrence of their series on the day of their `originalInstanceDate`, taken in the
// series' zone; a soft-deleted child still hides that occurrence. Colours come from the
// event itself, else its first category, else its calendar.
//
// All-day events are stored at 12:00 UTC of their first and last days and are expanded in
// UTC, so they land on the same calendar day in every zone from UTC-12 to UTC+14. Timed
// occurrences are dated in the display zone, which is also the zone of events that name none.
//
// Bounded for any input: an event whose start or end lies outside the years 1...9999 is left
// out; each event gives at most `InstanceLimits::rowsPerEvent` rows and the whole build at most
// `rowsPerRebuild` (see InstanceLimits.h); each expansion has the expander's work budget; and
// every row copies at most the index lengths of Records/TextLimits.h of each text. What was cut
// comes back as IndexCut values for the caller to log.
//
// Pure and stateless: everything comes in through the arguments. The rebuild of the index
// streams the instances through `forEachInstance`, so a large index is written without first
// copying every text into a list (only each event's occurrence times are held until the
// rebuild's share of rows is known); `build` collects the same stream into values.
#pragma once

#include "Holidays/HolidayInstance.h"
#include "Instances/IndexCut.h"
#include "Instances/InstanceLimits.h"
#include "Instances/InstanceWindow.h"
#include "Records/CalendarEvent.h"
#include "Records/EventInstance.h"
#include "Util/Argb.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace harbinet::instanceBuilder {

// The emoji shown with an event, from its subject and activity type. Called once per event
// that reaches the expansion, on the thread that builds; it must be safe to call from any
// thread. An empty function gives no emoji.
using EmojiFunction = std::function<std::string(const std::string& subject, const std::string& activityType)>;

// Calendar key -> colour, and lower-cased category name -> colour.
using ColorMap = std::unordered_map<std::string, Argb>;
using KeySet = std::unordered_set<std::string>;

// One instance as it is produced. The texts and the category list borrow from the inputs
// (events, holidays) and from the builder's per-event state: they are valid only during the
// call to the sink that receives the row. Texts are already cut to the index lengths, and the
// categories are the leading ones whose tab-joined names fit `textLimits::indexCategoriesBytes`.
struct InstanceRow {
    std::int64_t eventId = 0;
    Instant start{};
    Instant end{};
    DayKey displayDay;
    bool isAllDay = false;
    std::string_view subject;
    std::string_view location;
    std::optional<Argb> colorInt;
    std::string_view emoji;
    std::span<const std::string> categories;
    bool isHoliday = false;
    bool isPrivate = false;
    bool completed = false;
    std::string_view sourceId;
    bool hasAlarm = false;
    bool isRecurring = false;
    std::string_view activityType;
    std::string_view contacts;

    // An owning copy, with `id` 0.
    EventInstance toInstance() const;
};

using InstanceSink = std::function<void(const InstanceRow&)>;
// Called before each event is expanded; it may throw to end the build (the exception passes
// through unchanged).
using Checkpoint = std::function<void()>;

// Every instance, event occurrences first (in event order, each event's occurrences by
// start), then the holidays that are kept (in the given order). Every value has `id` 0.
//   events:            series masters, one-off events and detached occurrences; soft-deleted
//                      rows among them are used only to hide what they replaced
//   window:            occurrences that touch [start, end) are kept; holidays dated within
//                      [start - 1 day, end + 1 day)
//   displayZone:       gives timed occurrences their display day, and is the zone of events
//                      that name no known zone (see `timeZone`)
//   enabledSources:    ids of the sources whose events show; empty shows no event at all
//   excludedCalendars: calendar keys the user does not include
//   categoryColors:    `categoryKey` of a category name -> colour
//   calendarColors:    calendar key -> colour
//   limits:            the rows one event and the whole build may give
std::vector<EventInstance> build(const std::vector<CalendarEvent>& events, InstanceWindow window,
                                 const Calendar& displayZone, const KeySet& enabledSources,
                                 const KeySet& excludedCalendars, const ColorMap& categoryColors,
                                 const ColorMap& calendarColors, const std::vector<HolidayInstance>& holidays,
                                 const EmojiFunction& emoji, const InstanceLimits& limits = {});

// The same instances in the same order, handed to `sink` one at a time instead of collected.
// Returns the events (and holidays) that were cut, in event order.
std::vector<IndexCut> forEachInstance(const std::vector<CalendarEvent>& events, InstanceWindow window,
                                      const Calendar& displayZone, const KeySet& enabledSources,
                                      const KeySet& excludedCalendars, const ColorMap& categoryColors,
                                      const ColorMap& calendarColors,
                                      const std::vector<HolidayInstance>& holidays,
                                      const EmojiFunction& emoji, const InstanceSink& sink,
                                      const InstanceLimits& limits = {}, const Checkpoint& checkpoint = {});

// The row of a holiday that no user event covers. Its texts borrow from `holiday`.
InstanceRow holidayRow(const HolidayInstance& holiday);

// What an event's subject is matched with a holiday's names by: HolidayInstance::normalize of
// the subject at its stored length.
std::string holidayMatchKey(std::string_view subject);

// Whether a user occurrence on the holiday's day, of one of the subjects with these match
// keys, stands for the holiday: then the holiday gets no row.
bool isCovered(const HolidayInstance& holiday, const std::unordered_set<std::string>& subjectKeys);

// The zone an event's rule is expanded in and its detached occurrences are dated in: UTC for
// an all-day event; else `rruleTZ`, then `eventTZ`, each passed over when empty, exactly
// "UTC" or not a known zone; else the display zone. A timed event stored with the zone "UTC"
// therefore follows the display zone (connectors that mean UTC store "Etc/UTC").
Calendar timeZone(const CalendarEvent& event, const Calendar& displayZone);

// "<source id>|<remote id>": the key of a calendar in `excludedCalendars` and
// `calendarColors`.
std::string calendarKey(std::string_view sourceId, std::string_view remoteId);

// The key of a category name in `categoryColors`: the name lower-cased (full Unicode case
// mapping), so "Work" and "WORK" share one colour.
std::string categoryKey(std::string_view name);

} // namespace harbinet::instanceBuilder
