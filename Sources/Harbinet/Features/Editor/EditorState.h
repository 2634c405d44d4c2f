// The event editor's working state and every rule of its form, without any widget: how an
// event opens (a series opened on an occurrence shows that occurrence), how the repeat and
// alarm controls load from the stored rule, when the "This Event / All Events" question is
// asked, what Save, Delete and Duplicate hand to the application model, the RRULE text
// (RFC 5545 section 3.3.10) each repeat choice writes, the time rows (all-day conversion,
// duration, zone), the overlap warning, the calendar choice and the category and emoji pickers.
//
// "The current calendar" is the zone the application displays in (the app model's zone): the
// "Until" date and the local days are read in it, while the start and end pickers show times
// in the zone the Time zone row shows, and a rule's weekday and day come from the event's own
// zone (UTC for all-day events).
//
// Plain C++ on purpose: the widgets bind to it, and the tests drive it as tables.
#pragma once

#include "App/Model/EditScope.h"
#include "App/Model/VisibleDays.h"
#include "Records/CalendarEvent.h"
#include "Records/Category.h"
#include "Records/EventInstance.h"
#include "Records/Source.h"
#include "Records/SourceCalendar.h"
#include "Recurrence/RepeatKind.h"
#include "Util/Argb.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <array>
#include <functional>
#include <istream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harbinet {

// The preferences the editor's rules read, taken at the moment of use.
struct EditorSettings {
    int defaultDuration = 60;        // "DefaultDuration"
    int customEventDuration = 0;     // "CustomEventDuration"
    int customEventDuration2 = 0;    // "CustomEventDuration2"
    int callDurationDefault = 15;    // "CallDurationDefault"
    bool callsDefaultAsFree = false; // "CallsDefaultAsFree"
    int editScreenFormat = 0;        // "EditScreenFormat": 1 = the shorter form
    int firstWeekday = 0;            // "FirstWeekday": 0 = the locale's, 1...7 = Sunday...Saturday
    friend bool operator==(const EditorSettings&, const EditorSettings&) = default;
};

// One entry of a choice list: its value and the text shown for it.
struct AlarmChoice {
    int minutes = -1;
    std::string_view label;
};

struct CalendarChoice {
    std::string value; // "<source id>|<remote calendar id or nothing>"
    std::string label;
    friend bool operator==(const CalendarChoice&, const CalendarChoice&) = default;
};

class EditorState {
public:
    enum class EndMode { never = 0, onDate = 1, afterCount = 2 };

    // The editor of `event` opened on the occurrence starting at `instanceStart` (when given):
    // a series that is not a detached occurrence is shown at that occurrence, keeping its length.
    // `now` starts the "Until" date; `current` is the display calendar. Runs `load()`.
    EditorState(const CalendarEvent& event, std::optional<Instant> instanceStart, Instant now,
                Calendar current);

    // ---- Load, scope, save ---------------------------------------------------------------
    // Fills the repeat and alarm state from the draft (never changes the draft).
    void load();
    // One occurrence of a series that the user may change alone: a repeating event opened on a
    // known occurrence, or one stored occurrence of an outside series. Deleting a series opened
    // without an occurrence means the whole series, so no question is asked there.
    bool isRecurringInstance() const;
    // Save asks "Change a repeating event" only with a known occurrence.
    bool saveNeedsScopeQuestion() const { return isRecurringInstance() && instanceStart.has_value(); }
    bool deleteNeedsScopeQuestion() const { return isRecurringInstance(); }
    // The event Save hands to the model for `scope`: the chosen alarm, the rule (none for one
    // occurrence saved alone), and a blank subject replaced by the activity or "New Event".
    CalendarEvent eventToSave(EditScope scope) const;
    // A new, unsaved copy of the draft for Duplicate: ids and series links cleared, the rule
    // of the current repeat state; the stored alarm is kept.
    CalendarEvent duplicate() const;
    // "Delete “<subject>”?"
    std::string deleteConfirmationTitle() const;
    // Whether Save would now hand the model something other than what the editor opened with:
    // Esc asks before it throws such changes away.
    bool hasChanges() const { return eventToSave(EditScope::allEvents) != opened_; }

    // ---- Repeat --------------------------------------------------------------------------
    // The rule text for the current repeat state; empty for no repetition.
    std::string buildRule() const;
    // "day"/"days", "week"/"weeks", "month"/"months", "year"/"years".
    std::string unit() const;
    // "Every 2 weeks".
    std::string intervalLabel() const;
    // Which day of the period the repeat choice keeps, from the draft's start: "on day 18",
    // "on the third Friday", "on the last Friday", "on March 18", "on the third Friday of
    // March"; empty for the other choices.
    std::string repeatDay() const;
    bool showsIntervalRow() const;
    // The custom text is not empty and does not read as a rule.
    bool customRuleInvalid() const;
    // Turns a weekday on, or off unless it is the last one chosen.
    void toggleWeekday(int weekday);
    // The seven weekday numbers in toggle order, starting at "FirstWeekday" (0: the locale's
    // first weekday `localeFirstWeekday`, 1 = Sunday).
    static std::array<int, 7> weekdayOrder(int firstWeekdaySetting, int localeFirstWeekday);

    // ---- Main form -----------------------------------------------------------------------
    // The instances of the start's local day that overlap the draft (strictly), leaving out
    // all-day instances, holidays and the draft's own occurrences. None for an all-day draft.
    std::vector<EventInstance> conflicts(const InstancesByDay& byDay) const;
    // "Overlaps “X”" or "Overlaps “X” and N more"; empty for no conflicts.
    static std::string overlapText(const std::vector<EventInstance>& conflicts);
    // Sets the activity; a new timed event whose activity begins with "call" also gets the
    // call length and, when calls count as free, the busy status free.
    void setActivity(const std::string& value, const EditorSettings& settings);
    // The activity choices: "None" (empty value) then the types.
    static std::vector<std::pair<std::string, std::string>>
    activityChoices(const std::vector<std::string>& types);
    static bool showsActivityRow(const std::vector<std::string>& types, const EditorSettings& settings);
    // Puts the emoji and one space before the subject.
    void pickEmoji(std::string_view emoji);
    static const std::array<AlarmChoice, 10>& alarmChoices();
    static const std::array<AlarmChoice, 6>& allDayAlarmChoices();
    // The alarm list for the draft's kind, as (minutes, label).
    std::vector<AlarmChoice> currentAlarmChoices() const;
    // The text of an alarm choice for a draft of this kind: the all-day times of day in 12- or
    // 24-hour form ("7:00 AM on the day", "7:00 on the day"), every other choice as it stands.
    std::string alarmLabel(const AlarmChoice& choice, bool use24Hour) const;
    // "25 minutes before" / "at 9:30 AM on the day" (an all-day alarm is a time of day).
    std::string customAlarmLabel(bool use24Hour) const;
    // What "Custom…" starts at for a draft of this kind: 20 minutes before a timed event, 9:00
    // on the day of an all-day one (its alarm is a time of day).
    static int customAlarmDefault(bool allDay) { return allDay ? 540 : 20; }
    static const std::array<std::string_view, 36>& emoji();

    // ---- Times ---------------------------------------------------------------------------
    void setAllDay(bool allDay, const EditorSettings& settings);
    // Timed pickers: a new start keeps the length; the end never goes before the start.
    void setStart(Instant start);
    void setEnd(Instant end);
    // All-day pickers: the stored calendar dates, and their writes (moving the first day keeps
    // the number of days; a last day before the first gives a one-day event).
    DayKey allDayFirstDay() const { return DayKey::utc(draft.start); }
    DayKey allDayLastDay() const { return DayKey::utc(draft.end); }
    void setAllDayFirstDay(DayKey picked);
    void setAllDayLastDay(DayKey picked);
    // Whole minutes of the draft's length (0 when negative).
    int durationMinutes() const;
    void setDuration(int minutes);
    static std::vector<int> durationList(const EditorSettings& settings);
    // The list plus the current length at the end when it is not one of them.
    std::vector<int> durationChoices(const EditorSettings& settings) const;
    static std::string durationText(int minutes);
    // The zone picker's value: the event's zone, else the current zone.
    std::string zoneValue() const;
    // The calendar the timed Starts and Ends pickers show and read: the zone the Time zone row
    // shows beside them, so a time typed is a time in that zone. The current calendar when the
    // row is hidden (the short form) or names no zone the system knows.
    Calendar pickerCalendar(const EditorSettings& settings) const;
    // Picks the event's zone. A timed draft keeps the wall-clock times its pickers showed, now
    // read in the new zone: "09:00" chosen before or after the zone means 09:00 in that zone.
    void setZone(const std::string& zoneId, const EditorSettings& settings);
    // The zones a person picks from, sorted, the current zone first when missing; made once
    // per process: the places of the system's zone.tab ($TZDIR, else /usr/share/zoneinfo), one
    // entry per place with its own clocks, so neither the Etc/ zones, whose signs run against
    // ISO 8601 (Etc/GMT+6 is six hours behind UTC), nor the names kept for backward
    // compatibility (Europe/Belfast, US/Eastern), and UTC. Without that file, the zone
    // database's zones under the world's regions (Africa/ ... Pacific/) and UTC.
    static const std::vector<std::string>& zones(const std::string& currentZoneId);
    // The identifiers of a zone.tab text (the third column of each line that is not a comment).
    static std::vector<std::string> zoneTabIds(std::istream& zoneTab);
    // `known` sorted by code point without duplicates, `currentZoneId` first when missing.
    static std::vector<std::string> zoneList(std::vector<std::string> known,
                                             const std::string& currentZoneId);

    // ---- Details -------------------------------------------------------------------------
    using CalendarsOf = std::function<std::vector<SourceCalendar>(const std::string& sourceId)>;
    std::optional<SourceKind> sourceKind(const std::vector<Source>& sources) const;
    std::vector<CalendarChoice> calendarChoices(const std::vector<Source>& sources,
                                                const CalendarsOf& calendarsOf) const;
    std::string calendarValue() const;
    void setCalendar(std::string_view value);
    static const std::array<std::string_view, 5>& busyTexts();
    // The address of a map search for the location: every byte but the unreserved ones
    // percent-encoded, so the text stays one query value.
    std::string mapsUrl() const;

    // ---- Categories ----------------------------------------------------------------------
    // Removes the first entry equal to `name`, else appends it.
    void toggleCategory(const std::string& name);
    void clearCategories() { draft.categories.clear(); }
    // Appends an already trimmed name unless the selection holds it.
    void selectAddedCategory(const std::string& name);
    // Leading and trailing Unicode space separators and tabs dropped; line breaks kept.
    static std::string trimSpaceSeparators(std::string_view text);
    // The dot of a chosen name: its stored category's colour, 0xFF4A90D9 for colour text that
    // is not a colour, 0xFF888888 when no category has exactly that name.
    static Argb dotColor(const std::vector<Category>& categories, const std::string& name);

    // ---- State ---------------------------------------------------------------------------
    std::optional<CalendarEvent> original;
    CalendarEvent draft;
    std::optional<Instant> instanceStart;
    RepeatKind repeatKind = RepeatKind::none;
    int interval = 1;
    std::set<int> weekdays;
    EndMode endMode = EndMode::never;
    Instant untilDate{};
    int count = 10;
    std::string customRule;
    int alarmChoice = -1; // minutes of a list entry; -1 none, -2 custom
    int customAlarm = 20;
    Calendar current;

private:
    CalendarEvent opened_; // what Save would have handed the model right after load()
};

} // namespace harbinet
