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
#include "Features/Month/MonthGrid.h"

#include <QDate>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace harbinet::printPages {

namespace {

constexpr int listColumns = 3;
constexpr int listMargin = 24;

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

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

// One line of the list: the time (or "All day") and the subject, as the chips show them.
QString listLine(const EventInstance& instance, const Calendar& calendar, bool use24Hour) {
    QString time = QStringLiteral("All day");
    if (!instance.isAllDay) {
        const LocalDateTime local = calendar.split(instance.start);
        time = qtText(timeText::format(local.hour, local.minute, use24Hour, false));
    }
    QString subject = qtText(instance.subject);
    if (!instance.emoji.empty()) {
        subject = qtText(instance.emoji) + QLatin1Char(' ') + subject;
    }
    return QStringLiteral("    ") + time + QStringLiteral("  ") + subject;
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

std::vector<std::unique_ptr<QWidget>> overflowPages(const QWidget& first, MonthContext context) {
    const auto* grid = first.findChild<MonthGrid*>();
    if (!grid) {
        return {};
    }
    // The lines to print: a heading per day that had hidden events, then those events.
    struct Line {
        QString text;
        bool heading = false;
    };
    std::vector<Line> lines;
    const Calendar calendar = context.model.calendar();
    const bool use24Hour = context.prefs.get(pref::use24Hour);
    const QLocale locale;
    for (const DayCell* cell : grid->cells()) {
        if (cell->hiddenCount() <= 0) {
            continue;
        }
        const std::vector<EventInstance> all = context.model.instances(cell->day());
        const std::size_t shown = std::min(cell->visibleChips().size(), all.size());
        if (shown == all.size()) {
            continue;
        }
        const DayKey day = cell->day();
        lines.push_back(
            {locale.toString(QDate(day.year(), day.month(), day.day()), QLocale::LongFormat), true});
        for (std::size_t i = shown; i < all.size(); ++i) {
            lines.push_back({listLine(all[i], calendar, use24Hour)});
        }
    }
    if (lines.empty()) {
        return {};
    }

    const QSize size(PrintPage::monthWidth, PrintPage::monthHeight);
    QFont body = first.font();
    body.setPixelSize(11);
    QFont heading = body;
    heading.setWeight(QFont::DemiBold);
    const int lineHeight = static_cast<int>(std::ceil(QFontMetricsF(heading).lineSpacing()));
    const int titleHeight = 40;
    const int perColumn = std::max(1, (size.height() - 2 * listMargin - titleHeight) / lineHeight);
    const int columnWidth = (size.width() - 2 * listMargin) / listColumns;
    const QString title =
        monthLogic::monthTitle(context.model.month(), calendar, locale) + QStringLiteral(": more events");

    std::vector<std::unique_ptr<QWidget>> pages;
    for (std::size_t next = 0; next < lines.size();) {
        auto page = blankSheet(size);
        titleLabel(title, page.get())
            ->setGeometry(listMargin, listMargin - 8, size.width() - 2 * listMargin, titleHeight);
        for (int column = 0; column < listColumns && next < lines.size(); ++column) {
            for (int row = 0; row < perColumn && next < lines.size(); ++row, ++next) {
                auto* label = new QLabel(page.get());
                label->setTextFormat(Qt::PlainText); // subjects come from other people's calendars
                label->setFont(lines[next].heading ? heading : body);
                const int width = columnWidth - 8;
                label->setText(
                    QFontMetricsF(label->font()).elidedText(lines[next].text, Qt::ElideRight, width));
                label->setGeometry(listMargin + column * columnWidth,
                                   listMargin + titleHeight + row * lineHeight, width, lineHeight);
            }
        }
        layOut(*page);
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace harbinet::printPages
