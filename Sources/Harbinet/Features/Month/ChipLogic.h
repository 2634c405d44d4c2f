// An event chip's rules that are not pixels: its colour under the three colour modes, its
// title, whether it shows a start time, its tooltip, and the drag payload that day cells read.
//
// The drag payload is the plain text "hbt-event:<event id>|<occurrence start>", the start in
// seconds since 1970 as the shortest decimal text that reads back to the same double, always
// with a fractional part ("86400.0", "86400.5"). Dropped text comes from any application, so
// the reader is strict: exactly two non-empty pieces, a signed 64-bit integer and a finite
// decimal number; anything else reads as none.
#pragma once

#include "App/UI/Theme.h"
#include "Records/EventInstance.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace harbinet::chipLogic {

// "MonthViewCategoryColorMode": 0 off, 1 as background, 2 as text colour.
enum class ColorMode { off = 0, background = 1, text = 2 };
// Values outside 0-2 behave as the default, as background.
ColorMode colorMode(int stored);

// The chip's colour: secondary text for a holiday; the accent in mode off when the instance
// has categories; its own colour (alpha byte ignored); else the accent.
QColor color(const EventInstance& instance, ColorMode mode, Theme theme);

// "Private" for a private instance while private subjects are hidden, "(No title)" for an
// empty subject, else the subject.
QString title(const EventInstance& instance, bool showPrivate);
// The emoji, a space and the title; the title alone without an emoji.
QString displayName(const EventInstance& instance, bool showPrivate);

// A timed chip shows its start only on its first day (later days of a multi-day event show
// none).
bool showsStartTime(const EventInstance& instance, DayKey day, bool showStartTime);

// What a chip draws, decided per instance and settings.
struct ChipLook {
    bool dot = false; // the 6-point dot of a timed instance
    QColor dotColor{};
    std::optional<QColor> bar{};  // all-day bar: the colour at 0.85
    std::optional<QColor> tint{}; // timed instance in mode background: its colour at 0.22
    QColor nameColor{};
    bool italic = false;   // holidays
    bool semibold = false; // all-day instances
    bool strike = false;
    bool operator==(const ChipLook&) const = default;
};
ChipLook look(const EventInstance& instance, ColorMode mode, Theme theme, bool strikeCompleted);

// The hover text, plain, its subject and location cut to their first 200 characters.
// `timeText(t, short)` gives a time of day; `note` is the stored
// event's note (none for a holiday or an event that is gone).
QString tooltip(const EventInstance& instance, bool showPrivate,
                const std::function<QString(Instant, bool)>& timeText, const std::optional<QString>& note);
// The tooltip as the toolkit shows it: escaped, so text from other calendars never renders as
// markup, with its line breaks kept, wrapped within a fixed width.
QString tooltipMarkup(const QString& plain);
// The first `count` user-perceived characters of `text`.
QString firstGraphemes(const QString& text, int count);

// "title, all day" or "title, <start time>".
QString accessibilityLabel(const EventInstance& instance, bool showPrivate,
                           const std::function<QString(Instant, bool)>& timeText);

// Holidays and the rolled-over open calls (negative ids) never drag; with
// "RequireShiftForDragDrop" on, only while Shift is held.
bool canDrag(const EventInstance& instance, bool requireShift, bool shiftHeld);

// ---- Drag payload ------------------------------------------------------------------------------

inline constexpr char payloadPrefix[] = "hbt-event:";

struct DropPayload {
    std::int64_t eventId = 0;
    Instant instanceStart{};
    bool operator==(const DropPayload&) const = default;
};

// Seconds since 1970 as the shortest round-trip decimal with a fractional part.
QString secondsText(double seconds);
QString formatPayload(std::int64_t eventId, Instant instanceStart);
std::optional<DropPayload> parsePayload(const QString& text);

} // namespace harbinet::chipLogic
