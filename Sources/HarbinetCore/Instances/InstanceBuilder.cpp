// Expansion of events and holidays into index instances.
//
// One pass over the events decides visibility and collects the series masters, a second
// collects the days that detached occurrences take from their series, and a third expands
// each visible event through the recurrence expander. Holidays follow, each dropped when a user
// occurrence on its day has a subject that normalises to one of the holiday's names. Every
// lookup is hashed, so the cost grows with the number of events plus the number of occurrences
// in the window.
//
// The rows of one build are bounded in two steps. Each expansion is capped at the per-event
// row limit (the expander keeps the earliest occurrences and stops walking). While the events'
// occurrences fit the rebuild's rows, their times are held (16 bytes each) and the rows are
// made from them; once they do not, the times are dropped, the largest common share that fits
// is worked out from the events' counts, and the events are expanded again up to that share.
// So a flood of large events costs a second expansion, not the rows of the other events.
//
// Holiday hiding only ever asks about the days that carry a holiday, so subjects are
// normalised (an ICU round trip) only for events with an occurrence on such a day, and once
// per event, not once per occurrence.
#include "Instances/InstanceBuilder.h"

#include "Records/TextLimits.h"
#include "Recurrence/RRule.h"
#include "Recurrence/RecurrenceExpander.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace harbinet::instanceBuilder {
namespace {

using recurrenceExpander::Occurrence;

constexpr std::string_view holidaySourceId = "holidays";
constexpr auto oneDay = std::chrono::seconds{86400};
constexpr std::size_t noShare = std::numeric_limits<std::size_t>::max();

// Zones by identifier, looked up once per build: most events of a calendar share one zone.
class ZoneCache {
public:
    explicit ZoneCache(const Calendar& displayZone) : display_(displayZone) {}

    Calendar zoneOf(const CalendarEvent& event) {
        if (event.allDay) {
            return Calendar::utc();
        }
        for (const std::string* id : {&event.rruleTZ, &event.eventTZ}) {
            if (id->empty() || *id == "UTC") {
                continue;
            }
            auto found = zones_.find(*id);
            if (found == zones_.end()) {
                found = zones_.emplace(*id, Calendar::named(*id)).first;
            }
            if (found->second) {
                return *found->second;
            }
        }
        return display_;
    }

private:
    Calendar display_;
    std::unordered_map<std::string, std::optional<Calendar>> zones_;
};

void appendCalendarKey(std::string& out, std::string_view sourceId, std::string_view remoteId) {
    out.clear();
    out.append(sourceId);
    out.push_back('|');
    out.append(remoteId);
}

std::optional<Argb> colorOf(const CalendarEvent& event, const std::string& key,
                            const ColorMap& categoryColors, const ColorMap& calendarColors) {
    if (event.colorInt) {
        return event.colorInt;
    }
    if (!event.categories.empty()) {
        if (const auto found = categoryColors.find(categoryKey(event.categories.front()));
            found != categoryColors.end()) {
            return found->second;
        }
    }
    if (const auto found = calendarColors.find(key); found != calendarColors.end()) {
        return found->second;
    }
    return std::nullopt;
}

// Day texts that read as day keys; others are skipped.
void appendDays(std::vector<DayKey>& out, const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        if (const auto day = DayKey::parse(text)) {
            out.push_back(*day);
        }
    }
}

// How many leading categories fit the index when joined by tabs; only whole names are copied,
// so a cut never leaves a name that matches no category.
std::size_t categoriesThatFit(const std::vector<std::string>& categories) {
    std::size_t bytes = 0;
    std::size_t count = 0;
    for (const auto& name : categories) {
        const std::size_t joined = bytes + (count > 0 ? 1 : 0) + name.size();
        if (joined > textLimits::indexCategoriesBytes) {
            break;
        }
        bytes = joined;
        ++count;
    }
    return count;
}

// The largest share of rows that every event may keep with all of them fitting `budget`:
// events with fewer rows than the share keep them all (max-min fairness over the counts).
std::size_t commonShare(std::vector<std::size_t> counts, std::size_t budget) {
    std::sort(counts.begin(), counts.end());
    std::size_t remaining = budget;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::size_t events = counts.size() - i;
        if (counts[i] > remaining / events) {
            return remaining / events;
        }
        remaining -= counts[i];
    }
    return noShare;
}

// One visible event that reaches the expansion.
struct Planned {
    const CalendarEvent* event = nullptr;
    bool isChild = false;
    bool outOfRange = false; // start or end outside the years 1...9999: not expanded
    std::size_t count = 0;   // occurrences found, at most the per-event limit
    bool truncated = false;  // more than the per-event limit touch the window
    bool budgetSpent = false;
    std::vector<Occurrence> occurrences; // held while the build's rows suffice
};

// What every expansion of one build shares, and its scratch lists.
class Expander {
public:
    Expander(InstanceWindow window, const Calendar& displayZone) : window_(window), zones_(displayZone) {}

    ZoneCache& zones() { return zones_; }
    std::unordered_map<std::int64_t, std::vector<DayKey>>& takenDays() { return takenDays_; }

    recurrenceExpander::Expansion expand(const Planned& planned, std::size_t maxOccurrences) {
        const CalendarEvent& event = *planned.event;
        std::optional<RRule> rule;
        if (!planned.isChild && !event.rrule.empty()) {
            rule = rrule::parse(event.rrule); // a rule that does not read makes a one-off
        }
        exceptionDays_.clear();
        customDays_.clear();
        appendDays(exceptionDays_, event.exceptionDates);
        if (const auto taken = takenDays_.find(event.id()); taken != takenDays_.end()) {
            exceptionDays_.insert(exceptionDays_.end(), taken->second.begin(), taken->second.end());
        }
        if (!planned.isChild) {
            appendDays(customDays_, event.customDates);
        }
        if (!rule && customDays_.empty()) {
            // Exception days never hide a one-off event or a detached occurrence.
            exceptionDays_.clear();
        }
        const auto length = std::max(event.end - event.start, Instant::duration::zero());
        recurrenceExpander::Limits limits;
        limits.maxOccurrences = maxOccurrences;
        return recurrenceExpander::expand(rule, event.start, static_cast<double>(length.count()) / 1000.0,
                                          event.allDay, zones_.zoneOf(event), exceptionDays_, customDays_,
                                          window_.start, window_.end, limits);
    }

private:
    InstanceWindow window_;
    ZoneCache zones_;
    std::unordered_map<std::int64_t, std::vector<DayKey>> takenDays_;
    std::vector<DayKey> exceptionDays_;
    std::vector<DayKey> customDays_;
};

// The first pass: every planned event expanded up to the per-event limit. Returns the share of
// rows each event may keep: `noShare` when all fit `budget`, and then their times are held.
std::size_t expandAll(std::vector<Planned>& planned, Expander& expander, std::size_t rowsPerEvent,
                      std::size_t budget, const Checkpoint& checkpoint) {
    std::size_t total = 0;
    bool holding = true;
    for (auto& p : planned) {
        if (p.outOfRange) {
            continue;
        }
        if (checkpoint) {
            checkpoint();
        }
        auto expansion = expander.expand(p, rowsPerEvent);
        p.count = expansion.occurrences.size();
        p.truncated = expansion.truncated;
        p.budgetSpent = expansion.budgetSpent;
        total += p.count;
        if (holding && total <= budget) {
            p.occurrences = std::move(expansion.occurrences);
        } else if (holding) {
            holding = false;
            for (auto& earlier : planned) {
                std::vector<Occurrence>().swap(earlier.occurrences);
            }
        }
    }
    if (holding) {
        return noShare;
    }
    std::vector<std::size_t> counts;
    counts.reserve(planned.size());
    for (const auto& p : planned) {
        counts.push_back(p.count);
    }
    return commonShare(std::move(counts), budget);
}

std::optional<IndexCut> cutOf(const Planned& p, std::size_t share) {
    const std::int64_t id = p.event->id();
    if (p.outOfRange) {
        return IndexCut{id, IndexCut::Reason::outOfRange, 0};
    }
    if (p.count > share) {
        return IndexCut{id, IndexCut::Reason::rowsPerRebuild, share};
    }
    if (p.truncated) {
        return IndexCut{id, IndexCut::Reason::rowsPerEvent, p.count};
    }
    if (p.budgetSpent) {
        return IndexCut{id, IndexCut::Reason::workBudget, p.count};
    }
    return std::nullopt;
}

} // namespace

EventInstance InstanceRow::toInstance() const {
    EventInstance out;
    out.eventId = eventId;
    out.start = start;
    out.end = end;
    out.displayDay = displayDay;
    out.isAllDay = isAllDay;
    out.subject = subject;
    out.location = location;
    out.colorInt = colorInt;
    out.emoji = emoji;
    out.categories.assign(categories.begin(), categories.end());
    out.isHoliday = isHoliday;
    out.isPrivate = isPrivate;
    out.completed = completed;
    out.sourceId = sourceId;
    out.hasAlarm = hasAlarm;
    out.isRecurring = isRecurring;
    out.activityType = activityType;
    out.contacts = contacts;
    return out;
}

std::string calendarKey(std::string_view sourceId, std::string_view remoteId) {
    std::string key;
    appendCalendarKey(key, sourceId, remoteId);
    return key;
}

std::string categoryKey(std::string_view name) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        // The Unicode lower-case mapping of ASCII letters is the ASCII one; this skips ICU for
        // the common case.
        std::string out(name);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

InstanceRow holidayRow(const HolidayInstance& holiday) {
    InstanceRow row;
    row.start = holiday.date;
    row.end = holiday.date;
    row.displayDay = DayKey::utc(holiday.date);
    row.isAllDay = true;
    row.subject = textLimits::cut(holiday.subject, textLimits::indexSubjectBytes);
    row.emoji = textLimits::cut(holiday.emoji, textLimits::indexEmojiBytes);
    row.isHoliday = true;
    row.sourceId = holidaySourceId;
    return row;
}

std::string holidayMatchKey(std::string_view subject) {
    return HolidayInstance::normalize(textLimits::cut(subject, textLimits::subjectBytes));
}

bool isCovered(const HolidayInstance& holiday, const std::unordered_set<std::string>& subjectKeys) {
    return std::any_of(holiday.matchNames.begin(), holiday.matchNames.end(),
                       [&](const std::string& name) { return subjectKeys.contains(name); });
}

Calendar timeZone(const CalendarEvent& event, const Calendar& displayZone) {
    return ZoneCache{displayZone}.zoneOf(event);
}

namespace {

// The events that show, in their given order: their source is enabled and their calendar is
// not excluded.
std::vector<const CalendarEvent*> visibleEvents(const std::vector<CalendarEvent>& events,
                                                const KeySet& enabledSources,
                                                const KeySet& excludedCalendars) {
    std::vector<const CalendarEvent*> kept;
    if (enabledSources.empty()) {
        return kept;
    }
    std::string key;
    kept.reserve(events.size());
    for (const auto& event : events) {
        if (!enabledSources.contains(event.sourceId)) {
            continue;
        }
        appendCalendarKey(key, event.sourceId, event.calendarRemoteId.value_or(std::string()));
        if (!excludedCalendars.contains(key)) {
            kept.push_back(&event);
        }
    }
    return kept;
}

// The events that reach the expansion: not deleted, and for a detached occurrence a series
// that is shown and not deleted.
std::vector<Planned> plannedEvents(const std::vector<const CalendarEvent*>& kept,
                                   const std::unordered_map<std::int64_t, const CalendarEvent*>& masters) {
    std::vector<Planned> planned;
    planned.reserve(kept.size());
    for (const auto* event : kept) {
        if (event->deleted) {
            continue; // a deleted child has done its work already: it hides what it replaced
        }
        const bool isChild = event->parentId.has_value();
        if (isChild) {
            const auto parent = masters.find(*event->parentId);
            if (parent == masters.end() || parent->second->deleted) {
                continue;
            }
        }
        Planned p;
        p.event = event;
        p.isChild = isChild;
        p.outOfRange = !isSupported(event->start) || !isSupported(event->end);
        planned.push_back(std::move(p));
    }
    return planned;
}

// The rows of one event, handed to the sink; notes the subjects shown on holiday days.
void emitEvent(const Planned& p, const std::vector<Occurrence>& occurrences, const std::string& key,
               const ColorMap& categoryColors, const ColorMap& calendarColors, const EmojiFunction& emoji,
               const Calendar& displayZone, const std::unordered_set<std::int32_t>& holidayDays,
               std::unordered_map<std::int32_t, std::unordered_set<std::string>>& subjectsByDay,
               const InstanceSink& sink) {
    const CalendarEvent& event = *p.event;
    // The emoji rule and the holiday match read a subject of at most the stored length, so a
    // row written before the limits existed costs no more than any other.
    const std::string_view subject = textLimits::cut(event.subject, textLimits::subjectBytes);
    const std::string emojiText = emoji ? emoji(std::string(subject), event.activityType) : std::string();
    const auto length = std::max(event.end - event.start, Instant::duration::zero());

    InstanceRow row;
    row.eventId = event.id();
    row.isAllDay = event.allDay;
    row.subject = textLimits::cut(event.subject, textLimits::indexSubjectBytes);
    row.location = textLimits::cut(event.location, textLimits::indexLocationBytes);
    row.colorInt = colorOf(event, key, categoryColors, calendarColors);
    row.emoji = textLimits::cut(emojiText, textLimits::indexEmojiBytes);
    row.categories =
        std::span<const std::string>(event.categories).first(categoriesThatFit(event.categories));
    row.isPrivate = event.isPrivate;
    row.completed = event.completed;
    row.sourceId = event.sourceId;
    row.hasAlarm = event.alarmMins >= 0;
    row.isRecurring = !event.rrule.empty() || !event.customDates.empty() || p.isChild;
    row.activityType = textLimits::cut(event.activityType, textLimits::indexActivityTypeBytes);
    row.contacts = textLimits::cut(event.contacts, textLimits::indexContactsBytes);

    std::optional<std::string> normalizedSubject; // made on first need
    for (const auto& occurrence : occurrences) {
        row.start = occurrence.start;
        row.end = occurrence.start + length;
        row.displayDay = event.allDay ? occurrence.dayKey : DayKey::from(occurrence.start, displayZone);
        if (holidayDays.contains(row.displayDay.value)) {
            if (!normalizedSubject) {
                normalizedSubject = holidayMatchKey(event.subject);
            }
            subjectsByDay[row.displayDay.value].insert(*normalizedSubject);
        }
        sink(row);
    }
}

} // namespace

std::vector<IndexCut> forEachInstance(const std::vector<CalendarEvent>& events, InstanceWindow window,
                                      const Calendar& displayZone, const KeySet& enabledSources,
                                      const KeySet& excludedCalendars, const ColorMap& categoryColors,
                                      const ColorMap& calendarColors,
                                      const std::vector<HolidayInstance>& holidays,
                                      const EmojiFunction& emoji, const InstanceSink& sink,
                                      const InstanceLimits& limits, const Checkpoint& checkpoint) {
    Expander expander(window, displayZone);
    const auto kept = visibleEvents(events, enabledSources, excludedCalendars);

    // ---- Series masters by autoid (a later row with the same id replaces an earlier one) --
    std::unordered_map<std::int64_t, const CalendarEvent*> masters;
    for (const auto* event : kept) {
        if (!event->parentId) {
            masters[event->id()] = event;
        }
    }

    // ---- Days taken from their series by detached occurrences, deleted ones included ------
    for (const auto* event : kept) {
        if (!event->parentId || !event->originalInstanceDate || !isSupported(*event->originalInstanceDate)) {
            continue;
        }
        const auto parent = masters.find(*event->parentId);
        if (parent == masters.end()) {
            continue;
        }
        const Calendar parentZone = expander.zones().zoneOf(*parent->second);
        expander.takenDays()[*event->parentId].push_back(
            DayKey::from(*event->originalInstanceDate, parentZone));
    }

    // ---- The days that carry a holiday; their rows are counted first ----------------------
    const Instant holidaysFrom = window.start - oneDay;
    const Instant holidaysTo = window.end + oneDay;
    std::unordered_set<std::int32_t> holidayDays;
    std::size_t holidaysInWindow = 0;
    for (const auto& holiday : holidays) {
        if (holiday.date >= holidaysFrom && holiday.date < holidaysTo) {
            holidayDays.insert(DayKey::utc(holiday.date).value);
            ++holidaysInWindow;
        }
    }
    const std::size_t holidayRows = std::min(holidaysInWindow, limits.rowsPerRebuild);

    // ---- Expansion, then the events' rows ---------------------------------------------------
    auto planned = plannedEvents(kept, masters);
    const std::size_t share =
        expandAll(planned, expander, limits.rowsPerEvent, limits.rowsPerRebuild - holidayRows, checkpoint);
    std::vector<IndexCut> cuts;
    std::unordered_map<std::int32_t, std::unordered_set<std::string>> subjectsByDay;
    std::string key; // reused for every calendar key
    for (auto& p : planned) {
        if (const auto cut = cutOf(p, share)) {
            cuts.push_back(*cut);
        }
        if (p.outOfRange) {
            continue;
        }
        // An event that found nothing the first time (its work spent, say) is not asked again.
        const auto occurrences = share == noShare || p.count == 0
                                     ? std::move(p.occurrences)
                                     : expander.expand(p, std::min(limits.rowsPerEvent, share)).occurrences;
        appendCalendarKey(key, p.event->sourceId, p.event->calendarRemoteId.value_or(std::string()));
        emitEvent(p, occurrences, key, categoryColors, calendarColors, emoji, displayZone, holidayDays,
                  subjectsByDay, sink);
    }

    // ---- Holidays not covered by a user event of the same name on the same day -------------
    std::size_t holidaysWritten = 0;
    for (const auto& holiday : holidays) {
        if (holiday.date < holidaysFrom || holiday.date >= holidaysTo) {
            continue;
        }
        if (holidaysWritten == holidayRows) {
            cuts.push_back(IndexCut{0, IndexCut::Reason::rowsPerRebuild, holidayRows});
            break;
        }
        const DayKey day = DayKey::utc(holiday.date);
        if (const auto subjects = subjectsByDay.find(day.value);
            subjects != subjectsByDay.end() && isCovered(holiday, subjects->second)) {
            continue;
        }
        sink(holidayRow(holiday));
        ++holidaysWritten;
    }
    return cuts;
}

std::vector<EventInstance> build(const std::vector<CalendarEvent>& events, InstanceWindow window,
                                 const Calendar& displayZone, const KeySet& enabledSources,
                                 const KeySet& excludedCalendars, const ColorMap& categoryColors,
                                 const ColorMap& calendarColors, const std::vector<HolidayInstance>& holidays,
                                 const EmojiFunction& emoji, const InstanceLimits& limits) {
    std::vector<EventInstance> instances;
    forEachInstance(
        events, window, displayZone, enabledSources, excludedCalendars, categoryColors, calendarColors,
        holidays, emoji, [&instances](const InstanceRow& row) { instances.push_back(row.toInstance()); },
        limits);
    return instances;
}

} // namespace harbinet::instanceBuilder
