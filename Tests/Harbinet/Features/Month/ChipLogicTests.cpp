// Guards the event chip's colour modes, titles, start time, tooltip, drag rule and the
// "hbt-event:<id>|<seconds>" payload that day cells read.
#include "App/Month/MonthLogic.h"
#include "Features/Month/ChipLogic.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace chipLogic;

// Tests the chip's rules as plain functions on event values, with no widget or store. Most tests
// start from `timed()`, change the fields that matter and compare the whole answer. The colour
// table covers how the mode, categories, own colour, all-day and holiday flags outrank one
// another. The payload tests at the end write a text and read it back, then try the reader on odd
// and broken texts.
const QColor accentColour = monthLogic::accent();
// The same colour as the lower three bytes of the `colorInt` set in the colour test; the two must
// change together.
const QColor red(0xE7, 0x4C, 0x3C);

// A plain event from 10:00 to 11:00 UTC with a positive id, which the drag test relies on, as a
// negative one cannot be dragged.
EventInstance timed(std::string subject = "Standup") {
    EventInstance i;
    i.id = 1;
    i.eventId = 42;
    i.subject = std::move(subject);
    i.start = DayKey::from(2026, 12, 15).noonUTC() - std::chrono::hours{2}; // 10:00 UTC
    i.end = i.start + std::chrono::hours{1};
    i.displayDay = DayKey::from(2026, 12, 15);
    return i;
}

// Works on a copy, so the shared colours above keep their full opacity.
QColor alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

TEST(ChipLogic, ColourModes) {
    // Fields a case leaves out of `expected` keep their defaults and are compared too, so a stray
    // bar, tint or strike fails the case.
    struct Case {
        const char* name;
        int mode = 0;
        bool categories = false;
        bool colour = false;
        bool allDay = false;
        bool holiday = false;
        ChipLook expected;
    };
    const QColor white(Qt::white);
    const QColor grey = monthLogic::secondaryText(Theme::dark);
    // A holiday outranks all-day, and all-day outranks the mode: in mode 2 an all-day event gets a
    // red bar but a white name, where a timed one gets a red name. Categories turn the colour to
    // the accent in mode 0 alone; in mode 1 the same event has a red dot and tint.
    const Case cases[] = {
        // mode 0: categories make the dot the accent even with a colour of its own
        {.name = "off, categories",
         .mode = 0,
         .categories = true,
         .colour = true,
         .expected = {.dot = true, .dotColor = accentColour, .nameColor = white}},
        {.name = "off, no categories",
         .mode = 0,
         .colour = true,
         .expected = {.dot = true, .dotColor = red, .nameColor = white}},
        {.name = "off, all-day with categories",
         .mode = 0,
         .categories = true,
         .colour = true,
         .allDay = true,
         .expected = {.bar = alpha(accentColour, 0.85), .nameColor = white, .semibold = true}},
        // mode 1: its colour at 0.22 behind a timed chip, only when it has one
        {.name = "background",
         .mode = 1,
         .categories = true,
         .colour = true,
         .expected = {.dot = true, .dotColor = red, .tint = alpha(red, 0.22), .nameColor = white}},
        {.name = "background, no colour",
         .mode = 1,
         .expected = {.dot = true, .dotColor = accentColour, .nameColor = white}},
        // mode 2: the name in its colour
        {.name = "text",
         .mode = 2,
         .colour = true,
         .expected = {.dot = true, .dotColor = red, .nameColor = red}},
        {.name = "text, no colour",
         .mode = 2,
         .expected = {.dot = true, .dotColor = accentColour, .nameColor = white}},
        {.name = "all-day bar",
         .mode = 2,
         .colour = true,
         .allDay = true,
         .expected = {.bar = alpha(red, 0.85), .nameColor = white, .semibold = true}},
        // holidays: italic grey, no dot, bar or background in any mode
        {.name = "holiday",
         .mode = 1,
         .colour = true,
         .holiday = true,
         .expected = {.nameColor = grey, .italic = true}},
        {.name = "all-day holiday",
         .mode = 0,
         .categories = true,
         .colour = true,
         .allDay = true,
         .holiday = true,
         .expected = {.nameColor = grey, .italic = true}},
    };
    for (const Case& c : cases) {
        EventInstance i = timed();
        if (c.categories) {
            i.categories = {"Work"};
        }
        if (c.colour) {
            // 0x80E74C3C is drawn as E7 4C 3C. The tint is expected at 0.22 and the bar at 0.85,
            // whatever the top byte holds.
            i.colorInt = 0x80E74C3C; // the alpha byte is not drawn
        }
        i.isAllDay = c.allDay;
        i.isHoliday = c.holiday;
        EXPECT_EQ(look(i, colorMode(c.mode), Theme::dark, true), c.expected) << c.name;
    }
    // A number that stands for no mode falls back to the background mode, the same as 1.
    EXPECT_EQ(colorMode(7), ColorMode::background);
}

TEST(ChipLogic, StrikeThroughOnlyForCompletedWithTheSetting) {
    EventInstance i = timed();
    i.completed = true;
    // The last argument is the setting. One input changes per check, which shows that the strike
    // needs both it and a completed event.
    EXPECT_TRUE(look(i, ColorMode::background, Theme::light, true).strike);
    EXPECT_FALSE(look(i, ColorMode::background, Theme::light, false).strike);
    i.completed = false;
    EXPECT_FALSE(look(i, ColorMode::background, Theme::light, true).strike);
}

TEST(ChipLogic, TitlesAndNames) {
    EventInstance i = timed("Dentist");
    i.isPrivate = true;
    // The second argument tells whether private subjects may be shown.
    EXPECT_EQ(title(i, false), QStringLiteral("Private"));
    EXPECT_EQ(title(i, true), QStringLiteral("Dentist"));
    // An empty subject gets a placeholder, so the chip is never blank.
    EXPECT_EQ(title(timed(""), false), QStringLiteral("(No title)"));
    EventInstance holiday = timed("Christmas Day");
    holiday.isHoliday = true;
    // The emoji goes before the name with one space; an event without one gets no leading space,
    // as "Gym" shows.
    holiday.emoji = "🎄";
    EXPECT_EQ(displayName(holiday, false), QStringLiteral("🎄 Christmas Day"));
    EXPECT_EQ(displayName(timed("Gym"), false), QStringLiteral("Gym"));
}

TEST(ChipLogic, StartTimeOnlyOnTheFirstDay) {
    EventInstance late = timed("Late");
    late.displayDay = DayKey::from(2026, 12, 15);
    EXPECT_TRUE(showsStartTime(late, DayKey::from(2026, 12, 15), true));
    // On 16 December the event would be a continuation of the day before, and a time there would
    // read as a second start.
    EXPECT_FALSE(showsStartTime(late, DayKey::from(2026, 12, 16), true));
    EXPECT_FALSE(showsStartTime(late, DayKey::from(2026, 12, 15), false));
    late.isAllDay = true;
    EXPECT_FALSE(showsStartTime(late, DayKey::from(2026, 12, 15), true));
}

TEST(ChipLogic, Tooltip) {
    const auto times = [](Instant t, bool shortForm) {
        return QString::number(millisSinceEpoch(t) / 3'600'000 % 24) + (shortForm ? "s" : "h");
    };
    EventInstance i = timed("Review");
    i.location = "Room <1>";
    EXPECT_EQ(tooltip(i, false, times, QStringLiteral("Bring notes")),
              QStringLiteral("Review\n10h \u2013 11h\n\U0001F4CD Room <1>\nBring notes"));
    i.isPrivate = true;
    // A private event gives away nothing but this word: the time, location and note are all left
    // out.
    EXPECT_EQ(tooltip(i, false, times, QStringLiteral("secret")), QStringLiteral("Private"));
    EventInstance untitled = timed("");
    untitled.isAllDay = true;
    // The tooltip keeps the first line empty for a missing subject, while the accessibility label
    // further down says "(No title)".
    EXPECT_EQ(tooltip(untitled, false, times, std::nullopt), QStringLiteral("\nAll day"));
    // A 500-character note shows its first 200; a grapheme of several code units counts once.
    EXPECT_EQ(tooltip(timed("N"), false, times, QString(500, QLatin1Char('x'))).section('\n', 2).size(), 200);
    QString thumbs;
    for (int n = 0; n < 250; ++n) {
        thumbs += QStringLiteral("👍🏽");
    }
    // Each thumb is a hand and a skin tone, two surrogate pairs or 4 code units, so 200 of them
    // take 800 of the 1000 units. A cut at 200 units would leave 50.
    EXPECT_EQ(firstGraphemes(thumbs, 200), thumbs.left(200 * 4));
    // A subject of thousands of characters is cut like the note, and the tooltip wraps.
    const EventInstance longSubject = timed(std::string(5000, 'w'));
    const QString longTip = tooltip(longSubject, false, times, std::nullopt);
    EXPECT_EQ(longTip.section('\n', 0, 0), QString(200, QLatin1Char('w')) + QStringLiteral("\u2026"));
    // A long tip is laid out in a table of set width; the short one below stays a paragraph that
    // keeps its line breaks.
    EXPECT_TRUE(tooltipMarkup(longTip).startsWith(QStringLiteral("<table width=")));
    // Markup from another calendar is shown as text.
    EXPECT_EQ(tooltipMarkup(QStringLiteral("<b>A & B</b>")),
              QStringLiteral("<p style='white-space:pre-wrap'>&lt;b&gt;A &amp; B&lt;/b&gt;</p>"));
    // `i` is still private here. Unlike its tooltip, the label does tell the start time.
    EXPECT_EQ(accessibilityLabel(i, false, times), QStringLiteral("Private, 10h"));
    EXPECT_EQ(accessibilityLabel(untitled, false, times), QStringLiteral("(No title), all day"));
}

TEST(ChipLogic, WhatCanBeDragged) {
    EventInstance holiday = timed();
    holiday.isHoliday = true;
    EventInstance rolledOverCall = timed();
    // A negative id marks an entry that cannot be moved.
    rolledOverCall.id = -7;
    EventInstance privateEvent = timed();
    privateEvent.isPrivate = true;
    EXPECT_TRUE(canDrag(timed(), false, false));
    EXPECT_TRUE(canDrag(privateEvent, false, false));
    // The third argument is true here and in the next check to show that it does not free a
    // holiday or a negative id. It lifts just the block set by the second argument, as the last
    // two checks show.
    EXPECT_FALSE(canDrag(holiday, false, true));
    EXPECT_FALSE(canDrag(rolledOverCall, false, true));
    EXPECT_FALSE(canDrag(timed(), true, false));
    EXPECT_TRUE(canDrag(timed(), true, true));
}

TEST(ChipLogic, PayloadFormatRoundTrips) {
    // Milliseconds are written as seconds with at least one decimal and no further trailing zeros:
    // 86,400,500 gives 86400.5, and 1 gives 0.001. A sign stands before the whole number, also for
    // a time before 1970.
    struct Case {
        std::int64_t id;
        std::int64_t millis;
        const char* text;
    } cases[] = {
        {42, 86'400'000, "hbt-event:42|86400.0"},
        {7, 86'400'500, "hbt-event:7|86400.5"},
        {7, 86'400'250, "hbt-event:7|86400.25"},
        {7, 1'767'225'600'000, "hbt-event:7|1767225600.0"},
        {-5, -86'400'250, "hbt-event:-5|-86400.25"},
        {3, 1, "hbt-event:3|0.001"},
        {0, 0, "hbt-event:0|0.0"},
    };
    for (const Case& c : cases) {
        const QString text = formatPayload(c.id, instantFromMillis(c.millis));
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        // Reading back must give the same millisecond, or a dropped chip would not match the
        // instance it came from.
        EXPECT_EQ(parsePayload(text), (DropPayload{c.id, instantFromMillis(c.millis)})) << c.text;
    }
}

TEST(ChipLogic, PayloadParseIsStrict) {
    const DropPayload at86400{42, instantFromMillis(86'400'000)};
    // The text is split at the bars and empty pieces are dropped, after which exactly two must
    // remain: "|42|86400|" passes, "42|86400|7" does not. The numbers are stricter: a plus sign is
    // allowed, but no spaces, hex or decimals in the id. The id must fit 64 signed bits, so the
    // lowest value passes and one above the highest fails. 1e400 is already too large for a
    // double, whereas 1e300 fails at the step to an instant.
    const struct {
        const char* text;
        std::optional<DropPayload> expected;
    } cases[] = {
        {"hbt-event:42|86400.0", at86400},
        {"hbt-event:42||86400.0", at86400}, // the empty piece is dropped
        {"hbt-event:42|86400", at86400},
        {"hbt-event:+42|86400", at86400},
        {"hbt-event:|42|86400|", at86400},
        {"hbt-event:-9223372036854775808|0", DropPayload{INT64_MIN, instantFromMillis(0)}},
        {"hbt-event:42|86400|7", std::nullopt},
        {"hbt-event:42", std::nullopt},
        {"hbt-event:x|86400", std::nullopt},
        {"event:42|86400", std::nullopt},
        {"HBT-EVENT:42|86400", std::nullopt},
        {"hbt-event: 42|86400", std::nullopt},
        {"hbt-event:42.0|86400", std::nullopt},
        {"hbt-event:9223372036854775808|0", std::nullopt},
        {"hbt-event:42|inf", std::nullopt},
        {"hbt-event:42|nan", std::nullopt},
        {"hbt-event:42|1e400", std::nullopt},
        {"hbt-event:42|1e300", std::nullopt}, // finite, but no instant
        {"hbt-event:42|0x10", std::nullopt},
        {"hbt-event:42|86400.0 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsePayload(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
}

} // namespace
} // namespace harbinet
