// The widgets that go on paper (see PrintPages.h).
#include "Program/Print/PrintPages.h"

#include "App/Month/MonthLogic.h"
#include "App/Month/MonthModel.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/PaperPalette.h"
#include "App/UI/QtText.h"
#include "App/UI/TimeText.h"
#include "Features/Day/DayView.h"
#include "Features/Month/DayCell.h"
#include "Features/Month/EventChip.h"
#include "Features/Month/MonthGrid.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <set>
#include <tuple>

namespace harbinet::printPages {

namespace {

std::unique_ptr<QWidget> blankSheet(QSize size) {
    auto sheet = std::make_unique<QWidget>();
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->setPalette(paperPalette());
    sheet->setAutoFillBackground(true);
    sheet->resize(size);
    return sheet;
}

void layOut(QWidget& sheet) {
    // The page is rendered without ever being shown.
    sheet.ensurePolished();
    if (QLayout* layout = sheet.layout()) {
        layout->activate();
    }
}

// An index row is one occurrence, the same row on every day it covers.
OverflowRequest::Occurrence occurrence(const EventInstance& instance) {
    return std::make_tuple(instance.id, instance.eventId, millisSinceEpoch(instance.start));
}

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

} // namespace

std::unique_ptr<QWidget> build(const PrintPage& page, MonthContext context) {
    const bool month = page.kind == PrintPage::Kind::month;
    auto sheet = blankSheet(month ? QSize(PrintPage::monthWidth, PrintPage::monthHeight)
                                  : QSize(PrintPage::dayWidth, PrintPage::dayHeight));
    auto* layout = new QVBoxLayout(sheet.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The page keeps its size even when the content asks for more (many printed hours of short
    // rows): what does not fit is cut at the bottom rather than shrinking the whole page.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    if (month) {
        // On paper the month has no toolbar to name it.
        auto* title = titleLabel(
            monthLogic::monthTitle(context.model.month(), context.model.calendar(), QLocale()), sheet.get());
        title->setContentsMargins(8, 6, 8, 4);
        layout->addWidget(title);
        layout->addWidget(new MonthGrid(context, true), 1);
    } else {
        // The day's natural height, centred on the page.
        layout->addStretch(1);
        layout->addWidget(new DayView(context, page.day, true, page.startHour, page.hours));
        layout->addStretch(1);
    }
    sheet->resize(month ? QSize(PrintPage::monthWidth, PrintPage::monthHeight)
                        : QSize(PrintPage::dayWidth, PrintPage::dayHeight));
    layOut(*sheet);
    return sheet;
}

OverflowRequest overflowRequest(const QWidget& first, MonthContext context) {
    OverflowRequest request;
    request.calendar = context.model.calendar();
    request.use24Hour = context.prefs.get(pref::use24Hour);
    request.title = monthLogic::monthTitle(context.model.month(), request.calendar, QLocale()) +
                    QStringLiteral(": more events");
    request.font = first.font();
    const auto* grid = first.findChild<MonthGrid*>();
    if (!grid) {
        return request;
    }
    for (const DayCell* cell : grid->cells()) {
        if (cell->hiddenCount() <= 0) {
            continue;
        }
        OverflowRequest::Day day{.day = cell->day(), .shown = {}};
        for (const EventChip* chip : cell->visibleChips()) {
            day.shown.insert(occurrence(chip->instance()));
        }
        request.days.push_back(std::move(day));
    }
    if (!request.days.empty()) {
        request.read = context.model.dayReader();
    }
    return request;
}

std::vector<OverflowLine> overflowLines(const OverflowRequest& request,
                                        const std::function<bool()>& stopped) {
    const QLocale locale;
    // An occurrence is listed once: one that spans several days under the first day it was left out.
    std::set<OverflowRequest::Occurrence> listed;
    std::vector<OverflowLine> lines;
    for (const OverflowRequest::Day& cell : request.days) {
        if (stopped && stopped()) {
            break;
        }
        // What the cell shows, whatever order the day's rows come in: a day shown in full is not
        // listed, nor any event the page already shows on that day.
        std::vector<OverflowLine> day;
        for (const EventInstance& instance : request.read(cell.day)) {
            const auto id = occurrence(instance);
            if (cell.shown.contains(id) || !listed.insert(id).second) {
                continue;
            }
            OverflowLine line;
            line.time = QStringLiteral("All day");
            if (!instance.isAllDay) {
                const LocalDateTime local = request.calendar.split(instance.start);
                line.time = qtText(timeText::format(local.hour, local.minute, request.use24Hour, false));
            }
            line.text = qtText(instance.subject);
            line.emoji = qtText(instance.emoji);
            day.push_back(std::move(line));
        }
        if (day.empty()) {
            continue;
        }
        const DayKey date = cell.day;
        lines.push_back({.time = {},
                         .text = locale.toString(QDate(date.year(), date.month(), date.day()), QLocale::LongFormat),
                         .heading = true});
        lines.insert(lines.end(), std::make_move_iterator(day.begin()), std::make_move_iterator(day.end()));
    }
    return lines;
}

std::vector<OverflowPage> overflowPages(const OverflowRequest& request, std::vector<OverflowLine> lines) {
    if (lines.empty()) {
        return {};
    }
    const QSize size(PrintPage::monthWidth, PrintPage::monthHeight);
    const OverflowPage::Metrics metrics = OverflowPage::metricsFor(lines, size, request.font);
    const auto perPage = static_cast<std::size_t>(OverflowPage::linesPerPage(metrics));
    std::vector<OverflowPage> pages;
    pages.reserve((lines.size() + perPage - 1) / perPage);
    for (std::size_t next = 0; next < lines.size(); next += perPage) {
        const auto end = std::min(lines.size(), next + perPage);
        std::vector<OverflowLine> slice(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(next)),
                                        std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(end)));
        pages.emplace_back(request.title, std::move(slice), metrics);
    }
    return pages;
}

std::vector<OverflowLine> overflowLines(const QWidget& first, MonthContext context) {
    return overflowLines(overflowRequest(first, context));
}

std::vector<OverflowPage> overflowPages(const QWidget& first, MonthContext context) {
    const OverflowRequest request = overflowRequest(first, context);
    return overflowPages(request, overflowLines(request));
}

} // namespace harbinet::printPages
