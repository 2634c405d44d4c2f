// The names under which the user's preferences are stored.
//
// The spellings are the stored form and must not be corrected: "RollverCallsToToday" in
// particular is what existing preference files hold.
#pragma once

namespace harbinet::prefKey {

// Keys with a registered default (see registeredDefaults::all()).
inline constexpr char theme[] = "Theme";
inline constexpr char keepOnTop[] = "KeepOnTop";
inline constexpr char showOnAllSpaces[] = "ShowOnAllSpaces";
inline constexpr char inactiveOpacity[] = "InactiveOpacity";
inline constexpr char showSideMonths[] = "ShowSideMonths";
inline constexpr char locked[] = "Locked";
inline constexpr char calendarShowing[] = "CalendarShowing";
inline constexpr char defaultDuration[] = "DefaultDuration";
inline constexpr char use24Hour[] = "Use24Hour";
inline constexpr char firstWeekday[] = "FirstWeekday";
inline constexpr char startOfDay[] = "StartOfDay";
inline constexpr char weekNumbers[] = "WeekNumbers";
inline constexpr char showStartTime[] = "ShowStartTime";
inline constexpr char showEmoji[] = "ShowEmoji";
inline constexpr char strikeCompleted[] = "StrikeCompleted";
inline constexpr char doubleClickToAdd[] = "DoubleClickToAdd";
inline constexpr char maxEventsPerCell[] = "MaxEventsPerCell";
inline constexpr char showHolidays[] = "ShowHolidays";
inline constexpr char showPrivate[] = "ShowPrivate";
inline constexpr char hoverDetails[] = "HoverDetails";
inline constexpr char alarmSound[] = "AlarmSound";
inline constexpr char snoozeMinutes[] = "SnoozeMinutes";
inline constexpr char alarmWindowOnTop[] = "AlarmWindowOnTop";
inline constexpr char fontScale[] = "FontScale";
inline constexpr char dataSource[] = "DataSource";
inline constexpr char activityTypes[] = "ActivityTypes";
inline constexpr char showWeeklyRecurring[] = "ShowWeeklyRecurring";
inline constexpr char timeZoneShift[] = "TimeZoneShift";
inline constexpr char showCompleted[] = "ShowCompleted";
inline constexpr char customEventDuration[] = "CustomEventDuration";
inline constexpr char customEventDuration2[] = "CustomEventDuration2";
inline constexpr char dayViewInterval[] = "DayViewInterval";
inline constexpr char showStartTimeInDayView[] = "ShowStartTimeInDayView";
inline constexpr char showDurationInDayView[] = "ShowDurationInDayView";
inline constexpr char alldayRows[] = "AlldayRows";
inline constexpr char stackAlldayVertically[] = "StackAlldayVertically";
inline constexpr char showMoreByDefault[] = "ShowMoreByDefault";
inline constexpr char minimumEventDisplaySize[] = "MinimumEventDisplaySize";
inline constexpr char monthViewCategoryColorMode[] = "MonthViewCategoryColorMode";
inline constexpr char openViewOnSelection[] = "OpenViewOnSelection";
inline constexpr char callsDefaultAsFree[] = "CallsDefaultAsFree";
inline constexpr char callDurationDefault[] = "CallDurationDefault";
inline constexpr char rollverCallsToToday[] = "RollverCallsToToday";
inline constexpr char useCalendarIconsForCallMeetTask[] = "UseCalendarIconsForCallMeetTask";
inline constexpr char reportStartTime[] = "ReportStartTime";
inline constexpr char reportDuration[] = "ReportDuration";
inline constexpr char calendarFormatDayView[] = "CalendarFormatDayView";
inline constexpr char editScreenFormat[] = "EditScreenFormat";
inline constexpr char maxEventsPerSlotDayView[] = "MaxEventsPerSlotDayView";
inline constexpr char requireShiftForDragDrop[] = "RequireShiftForDragDrop";

// Keys without a registered default; each reader gives an absent value its own meaning.
inline constexpr char hotkeyEnabled[] = "HotkeyEnabled";
inline constexpr char hotkeyCode[] = "HotkeyCode";
inline constexpr char hotkeyModifiers[] = "HotkeyModifiers";
inline constexpr char welcomeShown[] = "WelcomeShown";
inline constexpr char holidayCountries[] = "HolidayCountries";
inline constexpr char panelFrames[] = "PanelFrames";
inline constexpr char categoryFilter[] = "CategoryFilter";
inline constexpr char defaultSourceForNew[] = "DefaultSourceForNew";
inline constexpr char defaultTimeZone[] = "DefaultTimeZone";
inline constexpr char defaultCategory[] = "DefaultCategory";
inline constexpr char defaultActivity[] = "DefaultActivity";
inline constexpr char customEmoji[] = "CustomEmoji";
inline constexpr char debugLoggingUntil[] = "DebugLoggingUntil";
inline constexpr char updateCheckState[] = "UpdateCheckState";

} // namespace harbinet::prefKey
