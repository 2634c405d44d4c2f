// An event chip's rules that are not pixels: its colour under the three colour modes, its title,
// whether it shows a start time, its tooltip, and the drag payload that day cells read.
#include "Features/Month/ChipLogic.h"

#include "App/Month/MonthLogic.h"
#include "App/UI/BoundedToolTip.h"
#include "App/UI/OpaqueColor.h"
#include "Util/DecimalText.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <charconv>
#include <cmath>
#include <string>

namespace harbinet::chipLogic {

namespace {

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// A finite decimal number: optional sign, digits with an optional fraction, optional exponent.
std::optional<double> parseDecimal(const std::string& text) {
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);
    }
    if (body.empty() || body.find_first_not_of("0123456789.eE+-") != std::string_view::npos) {
        return std::nullopt; // keeps out "inf", "nan" and hexadecimal forms
    }
    double value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error != std::errc{} || end != body.data() + body.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

ColorMode colorMode(int stored) {
    switch (stored) {
    case 0:
        return ColorMode::off;
    case 2:
        return ColorMode::text;
    default:
        return ColorMode::background;
    }
}

QColor color(const EventInstance& instance, ColorMode mode, Theme theme) {
    if (instance.isHoliday) {
        return monthLogic::secondaryText(theme);
    }
    if (mode == ColorMode::off && !instance.categories.empty()) {
        return monthLogic::accent();
    }
    if (instance.colorInt) {
        return opaqueColor(*instance.colorInt);
    }
    return monthLogic::accent();
}

QString title(const EventInstance& instance, bool showPrivate) {
    if (instance.isPrivate && !showPrivate) {
        return QStringLiteral("Private");
    }
    if (instance.subject.empty()) {
        return QStringLiteral("(No title)");
    }
    return QString::fromStdString(instance.subject);
}

QString displayName(const EventInstance& instance, bool showPrivate) {
    const QString name = title(instance, showPrivate);
    return instance.emoji.empty() ? name : QString::fromStdString(instance.emoji) + QLatin1Char(' ') + name;
}

bool showsStartTime(const EventInstance& instance, DayKey day, bool showStartTime) {
    return !instance.isHoliday && !instance.isAllDay && showStartTime && instance.displayDay >= day;
}

ChipLook look(const EventInstance& instance, ColorMode mode, Theme theme, bool strikeCompleted) {
    ChipLook result;
    const QColor c = color(instance, mode, theme);
    if (instance.isHoliday) {
        result.nameColor = monthLogic::secondaryText(theme);
        result.italic = true;
        return result;
    }
    result.strike = strikeCompleted && instance.completed;
    if (instance.isAllDay) {
        result.bar = withAlpha(c, 0.85);
        result.nameColor = QColor(Qt::white);
        result.semibold = true;
        return result;
    }
    result.dot = true;
    result.dotColor = c;
    if (mode == ColorMode::background && instance.colorInt) {
        result.tint = withAlpha(c, 0.22);
    }
    result.nameColor = mode == ColorMode::text && instance.colorInt ? c : monthLogic::primaryText(theme);
    return result;
}

QString firstGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype position = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            return text;
        }
        position = next;
        ++taken;
    }
    return text.left(position);
}

namespace {
// A subject or a location from another calendar may run to thousands of characters.
constexpr int tooltipLineLimit = 200;
} // namespace

QString tooltip(const EventInstance& instance, bool showPrivate,
                const std::function<QString(Instant, bool)>& timeText, const std::optional<QString>& note) {
    if (instance.isPrivate && !showPrivate) {
        return QStringLiteral("Private");
    }
    QStringList lines;
    lines << elideGraphemes(QString::fromStdString(instance.subject), tooltipLineLimit);
    lines << (instance.isAllDay ? QStringLiteral("All day")
                                : timeText(instance.start, false) + QStringLiteral(" \u2013 ") +
                                      timeText(instance.end, false));
    if (!instance.location.empty()) {
        lines << QStringLiteral("\U0001F4CD ") +
                     elideGraphemes(QString::fromStdString(instance.location), tooltipLineLimit);
    }
    if (!instance.isHoliday && note && !note->isEmpty()) {
        lines << firstGraphemes(*note, 200);
    }
    return lines.join(QLatin1Char('\n'));
}

QString tooltipMarkup(const QString& plain) {
    return toolTipMarkup(plain);
}

QString accessibilityLabel(const EventInstance& instance, bool showPrivate,
                           const std::function<QString(Instant, bool)>& timeText) {
    return title(instance, showPrivate) + (instance.isAllDay
                                               ? QStringLiteral(", all day")
                                               : QStringLiteral(", ") + timeText(instance.start, false));
}

bool canDrag(const EventInstance& instance, bool requireShift, bool shiftHeld) {
    return !instance.isHoliday && instance.id >= 0 && (!requireShift || shiftHeld);
}

// ---- Drag payload ------------------------------------------------------------------------------

QString secondsText(double seconds) {
    // Fixed notation, shortest digits that read back the same: 1.7e9 must not appear as
    // "1.7e+09", which the reader of an older build would not take.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text = error == std::errc{} ? std::string(buffer, end) : std::string("0");
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return QString::fromStdString(text);
}

QString formatPayload(std::int64_t eventId, Instant instanceStart) {
    return QString::fromLatin1(payloadPrefix) + QString::number(eventId) + QLatin1Char('|') +
           secondsText(secondsSinceEpoch(instanceStart));
}

std::optional<DropPayload> parsePayload(const QString& text) {
    const QString prefix = QString::fromLatin1(payloadPrefix);
    if (!text.startsWith(prefix)) {
        return std::nullopt;
    }
    const QStringList pieces = text.mid(prefix.size()).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    const auto id = parseDecimalInt64(pieces[0].toStdString());
    const auto seconds = parseDecimal(pieces[1].toStdString());
    if (!id || !seconds) {
        return std::nullopt;
    }
    const auto start = instantFromSeconds(*seconds);
    if (!start) {
        return std::nullopt;
    }
    return DropPayload{*id, *start};
}

} // namespace harbinet::chipLogic
