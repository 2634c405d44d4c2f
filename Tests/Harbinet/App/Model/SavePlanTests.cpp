// The save planner as data: which rows a save writes (one occurrence, the whole series from an
// occurrence, or the event itself) and how each is normalised, compared whole, with no store.
#include "App/Model/EventChanges.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace harbinet;
using namespace std::chrono_literals;

namespace {

// 2024-03-18 is a Monday; Berlin is UTC+1 until 31 March 2024.
Instant inZone(const char* zone, int month, int day, int hour, int minute = 0) {
    return Calendar::named(zone)->compose(
        {.year = 2024, .month = month, .day = day, .hour = hour, .minute = minute});
}
Instant berlinAt(int month, int day, int hour, int minute = 0) {
    return inZone("Europe/Berlin", month, day, hour, minute);
}
Instant noonOf(int month, int day) {
    return DayKey::from(2024, month, day).noonUTC();
}

const Instant now = berlinAt(3, 20, 12);
const Instant created = berlinAt(1, 2, 8);

template <typename Change> CalendarEvent with(CalendarEvent event, Change change) {
    change(event);
    return event;
}

// A stored daily series of the local calendar, 09:00-09:30 Berlin from Monday 18 March.
CalendarEvent storedSeries() {
    CalendarEvent series;
    series.autoid = 7;
    series.subject = "Standup";
    series.start = berlinAt(3, 18, 9);
    series.end = berlinAt(3, 18, 9, 30);
    series.rrule = "FREQ=DAILY";
    series.eventTZ = "Europe/Berlin";
    series.rruleTZ = "Europe/Berlin";
    series.createDate = created;
    series.modifiedPC = created;
    return series;
}

CalendarEvent ofSource(CalendarEvent event, const std::string& sourceId) {
    event.sourceId = sourceId;
    event.externalId = "g-" + std::to_string(event.id());
    event.etag = "e1";
    return event;
}

// The detached copy an occurrence save writes for `edited`, opened at `instanceStart` of the
// series `parent`.
CalendarEvent detachedCopy(CalendarEvent edited, std::int64_t parent, Instant instanceStart) {
    edited.autoid.reset();
    edited.externalId.reset();
    edited.etag.reset();
    edited.rrule.clear();
    edited.customDates.clear();
    edited.exceptionDates.clear();
    edited.parentId = parent;
    edited.originalInstanceDate = instanceStart;
    edited.createDate = now;
    return edited;
}

struct SaveCase {
    const char* name = "";
    CalendarEvent edited{};
    std::optional<CalendarEvent> original = std::nullopt; // none: a new event
    std::optional<Instant> instanceStart = std::nullopt;  // none: the event itself was opened
    EditScope scope = EditScope::allEvents;
    std::optional<SourceKind> sourceKind = std::nullopt;
    eventChanges::SavePlan::Kind kind = eventChanges::SavePlan::Kind::single;
    std::vector<CalendarEvent> writes{};
};

std::vector<SaveCase> saveCases() {
    using Kind = eventChanges::SavePlan::Kind;
    const CalendarEvent series = storedSeries();
    // Tuesday's occurrence moved from 09:00 to 11:00, its subject typed with blanks around it.
    const CalendarEvent moved = with(series, [](CalendarEvent& e) {
        e.subject = "  Standup moved \n";
        e.start = berlinAt(3, 19, 11);
        e.end = berlinAt(3, 19, 11, 30);
    });
    const CalendarEvent movedSaved = with(moved, [](CalendarEvent& e) {
        e.subject = "Standup moved";
        e.modifiedPC = now;
    });
    const CalendarEvent googleSeries = ofSource(series, "google-1");
    const CalendarEvent googleMoved =
        with(ofSource(moved, "google-1"), [](CalendarEvent& e) { e.subject = "Changed"; });
    // A daily series at 21:00 in New York.
    const CalendarEvent evening = with(series, [](CalendarEvent& e) {
        e.start = inZone("America/New_York", 3, 18, 21);
        e.end = e.start + 30min;
        e.eventTZ = "America/New_York";
        e.rruleTZ = "America/New_York";
    });

    CalendarEvent newEvent;
    newEvent.subject = "\u00A0Lunch\t";
    newEvent.start = berlinAt(3, 21, 12);
    newEvent.end = berlinAt(3, 21, 13);
    newEvent.eventTZ = "Europe/Berlin";
    newEvent.rruleTZ = "America/New_York";

    CalendarEvent remoteOccurrence;
    remoteOccurrence.autoid = 12;
    remoteOccurrence.subject = "Review";
    remoteOccurrence.start = berlinAt(3, 19, 9);
    remoteOccurrence.end = berlinAt(3, 19, 10);
    remoteOccurrence.sourceId = "microsoft-1";
    remoteOccurrence.seriesId = "S1";
    remoteOccurrence.etag = "e1";
    remoteOccurrence.createDate = created;
    const CalendarEvent remoteEdited = with(remoteOccurrence, [](CalendarEvent& e) { e.etag = "stale"; });

    return {
        {.name = "one occurrence: an exception date on the series and a detached copy",
         .edited = moved,
         .original = series,
         .instanceStart = berlinAt(3, 19, 9),
         .scope = EditScope::thisEvent,
         .kind = Kind::occurrence,
         .writes = {with(series,
                         [](CalendarEvent& e) {
                             e.exceptionDates = {"20240319"};
                             e.modifiedPC = now;
                         }),
                    detachedCopy(movedSaved, 7, berlinAt(3, 19, 9))}},
        {.name = "one occurrence already detached: only a new copy, the date is there",
         .edited = moved,
         .original = with(series, [](CalendarEvent& e) { e.exceptionDates = {"20240319"}; }),
         .instanceStart = berlinAt(3, 19, 9),
         .scope = EditScope::thisEvent,
         .kind = Kind::occurrence,
         .writes = {detachedCopy(with(movedSaved, [](CalendarEvent& e) { e.exceptionDates = {"20240319"}; }),
                                 7, berlinAt(3, 19, 9))}},
        {.name = "one occurrence of a Google series: the series row stays, the copy is to push",
         .edited = googleMoved,
         .original = googleSeries,
         .instanceStart = berlinAt(3, 19, 9),
         .scope = EditScope::thisEvent,
         .sourceKind = SourceKind::google,
         .kind = Kind::occurrence,
         .writes = {detachedCopy(with(googleMoved,
                                      [](CalendarEvent& e) {
                                          e.modifiedPC = now;
                                          e.dirty = true;
                                      }),
                                 7, berlinAt(3, 19, 9))}},
        {.name = "one occurrence of another source's series: the series gets the date and is to push",
         .edited = ofSource(moved, "microsoft-1"),
         .original = ofSource(series, "microsoft-1"),
         .instanceStart = berlinAt(3, 19, 9),
         .scope = EditScope::thisEvent,
         .sourceKind = SourceKind::microsoft,
         .kind = Kind::occurrence,
         .writes = {with(ofSource(series, "microsoft-1"),
                         [](CalendarEvent& e) {
                             e.exceptionDates = {"20240319"};
                             e.modifiedPC = now;
                             e.dirty = true;
                         }),
                    detachedCopy(
                        with(ofSource(movedSaved, "microsoft-1"), [](CalendarEvent& e) { e.dirty = true; }),
                        7, berlinAt(3, 19, 9))}},
        {.name = "the exception date is the occurrence's day in the rule's zone, not the display zone",
         .edited = with(evening, [](CalendarEvent& e) { e.subject = "Late call"; }),
         .original = evening,
         // 21:00 in New York on the 19th is 02:00 on the 20th in Berlin.
         .instanceStart = inZone("America/New_York", 3, 19, 21),
         .scope = EditScope::thisEvent,
         .kind = Kind::occurrence,
         .writes = {with(evening,
                         [](CalendarEvent& e) {
                             e.exceptionDates = {"20240319"};
                             e.modifiedPC = now;
                         }),
                    detachedCopy(with(evening,
                                      [](CalendarEvent& e) {
                                          e.subject = "Late call";
                                          e.modifiedPC = now;
                                      }),
                                 7, inZone("America/New_York", 3, 19, 21))}},
        {.name = "all events from an occurrence: the series moves by the occurrence's offset and keeps its "
                 "exception dates",
         .edited = with(series,
                        [](CalendarEvent& e) {
                            e.start = berlinAt(3, 19, 10); // Monday's 09:00 dragged to Tuesday 10:00
                            e.end = berlinAt(3, 19, 10, 45);
                            e.exceptionDates.clear();
                        }),
         .original = with(series, [](CalendarEvent& e) { e.exceptionDates = {"20240325"}; }),
         .instanceStart = berlinAt(3, 18, 9),
         .kind = Kind::wholeSeries,
         .writes = {with(series,
                         [](CalendarEvent& e) {
                             e.start = berlinAt(3, 19, 10);
                             e.end = berlinAt(3, 19, 10, 45);
                             e.exceptionDates = {"20240325"};
                             e.modifiedPC = now;
                         })}},
        {.name = "all events from a later occurrence of an all-day series: moved by whole days, at noon UTC",
         .edited = with(series,
                        [](CalendarEvent& e) {
                            e.allDay = true;
                            e.rrule = "FREQ=WEEKLY";
                            e.start = noonOf(3, 27);
                            e.end = noonOf(3, 28);
                        }),
         .original = with(series,
                          [](CalendarEvent& e) {
                              e.allDay = true;
                              e.rrule = "FREQ=WEEKLY";
                              e.start = noonOf(3, 18);
                              e.end = noonOf(3, 19);
                          }),
         .instanceStart = noonOf(3, 25),
         .kind = Kind::wholeSeries,
         .writes = {with(series,
                         [](CalendarEvent& e) {
                             e.allDay = true;
                             e.rrule = "FREQ=WEEKLY";
                             e.start = noonOf(3, 20);
                             e.end = noonOf(3, 21);
                             e.modifiedPC = now;
                         })}},
        {.name = "a new local event: trimmed subject, created now, its rule zone kept, nothing to push",
         .edited = newEvent,
         .writes = {with(newEvent,
                         [](CalendarEvent& e) {
                             e.subject = "Lunch";
                             e.createDate = now;
                             e.modifiedPC = now;
                         })}},
        {.name = "a new event of another source without a rule: no rule zone, to push",
         .edited = with(newEvent, [](CalendarEvent& e) { e.sourceId = "google-1"; }),
         .writes = {with(newEvent,
                         [](CalendarEvent& e) {
                             e.sourceId = "google-1";
                             e.subject = "Lunch";
                             e.rruleTZ.clear();
                             e.createDate = now;
                             e.modifiedPC = now;
                             e.dirty = true;
                         })}},
        {.name = "a new repeating event of another source: the rule runs in the event's zone",
         .edited = with(newEvent,
                        [](CalendarEvent& e) {
                            e.sourceId = "google-1";
                            e.rrule = "FREQ=WEEKLY";
                            e.eventTZ = "Asia/Tokyo";
                        }),
         .writes = {with(newEvent,
                         [](CalendarEvent& e) {
                             e.sourceId = "google-1";
                             e.rrule = "FREQ=WEEKLY";
                             e.eventTZ = "Asia/Tokyo";
                             e.rruleTZ = "Asia/Tokyo";
                             e.subject = "Lunch";
                             e.createDate = now;
                             e.modifiedPC = now;
                             e.dirty = true;
                         })}},
        {.name = "a repeating all-day event: noon UTC of its days, the end not before the start, its rule "
                 "in UTC",
         .edited = with(newEvent,
                        [](CalendarEvent& e) {
                            e.allDay = true;
                            e.rrule = "FREQ=YEARLY";
                            e.start = noonOf(3, 22) + 3h;
                            e.end = noonOf(3, 21);
                        }),
         .writes = {with(newEvent,
                         [](CalendarEvent& e) {
                             e.allDay = true;
                             e.rrule = "FREQ=YEARLY";
                             e.rruleTZ = "UTC";
                             e.start = noonOf(3, 22);
                             e.end = noonOf(3, 22);
                             e.subject = "Lunch";
                             e.createDate = now;
                             e.modifiedPC = now;
                         })}},
        {.name = "an edit of a stored event keeps its creation date",
         .edited = with(storedSeries(), [](CalendarEvent& e) { e.rrule.clear(); }),
         .original = with(storedSeries(), [](CalendarEvent& e) { e.rrule.clear(); }),
         .writes = {with(storedSeries(),
                         [](CalendarEvent& e) {
                             e.rrule.clear();
                             e.modifiedPC = now;
                         })}},
        {.name = "a remote series occurrence, all events: the whole remote series is addressed",
         .edited = remoteEdited,
         .original = remoteOccurrence,
         .instanceStart = berlinAt(3, 19, 9),
         .sourceKind = SourceKind::microsoft,
         .writes = {with(remoteOccurrence,
                         [](CalendarEvent& e) {
                             e.etag = "series";
                             e.modifiedPC = now;
                             e.dirty = true;
                         })}},
        {.name = "a remote series occurrence, this event: the stored etag, not the editor's",
         .edited = remoteEdited,
         .original = remoteOccurrence,
         .instanceStart = berlinAt(3, 19, 9),
         .scope = EditScope::thisEvent,
         .sourceKind = SourceKind::microsoft,
         .writes = {with(remoteOccurrence,
                         [](CalendarEvent& e) {
                             e.modifiedPC = now;
                             e.dirty = true;
                         })}},
    };
}

} // namespace

TEST(SavePlan, Table) {
    const Calendar berlin = *Calendar::named("Europe/Berlin");
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.name);
        const auto plan =
            eventChanges::planSave(c.edited, c.original, c.instanceStart, c.scope, now, c.sourceKind, berlin);
        EXPECT_EQ(plan.kind, c.kind);
        ASSERT_EQ(plan.writes.size(), c.writes.size());
        for (std::size_t i = 0; i < c.writes.size(); ++i) {
            EXPECT_EQ(plan.writes[i], c.writes[i]) << "write " << i << ": " << plan.writes[i].subject;
        }
    }
}
