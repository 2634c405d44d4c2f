// The Alarms window's content; see AlarmListView.h.
#include "Features/Lists/AlarmListView.h"

#include "App/Alarms/AlarmScheduler.h"
#include "App/Model/DueAlarms.h"
#include "App/Model/EventLookup.h"
#include "App/Model/ModelServices.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/MonthIcons.h"
#include "Features/Lists/ContentUnavailable.h"
#include "Features/Lists/ListLogic.h"
#include "Features/Lists/ListRows.h"
#include "Features/Lists/ListStyle.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace harbinet {

AlarmListView::AlarmListView(ModelServices& model, DueAlarms& due, AlarmScheduler& scheduler,
                             OpenEditor openEditor, int minutes, QWidget* parent)
    : QWidget(parent), model_(model), due_(due), scheduler_(scheduler), openEditor_(std::move(openEditor)) {
    auto* layout = new QVBoxLayout(this);
    // The desktop draws the title bar above the content, not over it: no inset for it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* body = new QWidget(this);
    stack_ = new QStackedLayout(body);
    empty_ = new ContentUnavailable(QStringLiteral("No alarms due"), QStringLiteral("bell.slash"), body);
    list_ = new ListRows(body);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    layout->addWidget(body, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("actionBar"));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(10, 10, 10, 10);
    stepper_ = new QSpinBox(bar_);
    stepper_->setObjectName(QStringLiteral("minutes"));
    stepper_->setRange(minimumMinutes, maximumMinutes);
    stepper_->setSingleStep(minutesStep);
    // The label carries the value, as "Reschedule in 15 min".
    stepper_->setPrefix(QStringLiteral("Reschedule in "));
    stepper_->setSuffix(QStringLiteral(" min"));
    stepper_->setValue(minutes);
    auto* reschedule = new QPushButton(QStringLiteral("Reschedule"), bar_);
    reschedule->setObjectName(QStringLiteral("reschedule"));
    auto* snoozeAllButton = new QPushButton(QStringLiteral("Snooze All"), bar_);
    snoozeAllButton->setObjectName(QStringLiteral("snoozeAll"));
    auto* dismissAllButton = new QPushButton(QStringLiteral("Dismiss All"), bar_);
    dismissAllButton->setObjectName(QStringLiteral("dismissAll"));
    row->addWidget(stepper_);
    row->addWidget(reschedule);
    row->addStretch(1);
    row->addWidget(snoozeAllButton);
    row->addWidget(dismissAllButton);
    layout->addWidget(bar_);

    connect(reschedule, &QPushButton::clicked, this, &AlarmListView::rescheduleAll);
    connect(snoozeAllButton, &QPushButton::clicked, this, &AlarmListView::snoozeAll);
    connect(dismissAllButton, &QPushButton::clicked, this, &AlarmListView::dismissAll);
    connect(&due_, &DueAlarms::changed, this, &AlarmListView::rebuild);
    // The list's first height (the window shown) or a taller one gets the rows it shows.
    list_->viewport()->installEventFilter(this);
    // The next rows are made as the list is scrolled near its end.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const QScrollBar* bar = list_->verticalScrollBar();
        if (hasMore_ && value >= bar->maximum() - bar->pageStep()) {
            showMore();
        }
    });
    wanted_ = firstRows;
    rebuild();
}

bool AlarmListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize && hasMore_ &&
        rows_.size() < rowsShownAtOnce()) {
        wanted_ = std::max(wanted_, rowsShownAtOnce());
        rebuild();
    }
    return QWidget::eventFilter(watched, event);
}

std::size_t AlarmListView::rowsShownAtOnce() const {
    const QWidget* viewport = list_->viewport();
    if (!viewport->testAttribute(Qt::WA_Resized)) {
        return firstRows; // not laid out yet
    }
    // Rows are alike in height: the first one made measures them all (one pixel for the line).
    const int rowHeight =
        rows_.empty() || rows_.front().widget == nullptr ? 0 : rows_.front().widget->sizeHint().height() + 1;
    if (rowHeight <= 0) {
        return firstRows;
    }
    return static_cast<std::size_t>(std::max(viewport->height(), 0) / rowHeight) + 2;
}

void AlarmListView::showMore() {
    if (hasMore_) {
        wanted_ = rows_.size() + rowsPerBatch;
        rebuild();
    }
}

int AlarmListView::minutes() const {
    return stepper_->value();
}

void AlarmListView::setMinutes(int minutes) {
    stepper_->setValue(minutes);
}

void AlarmListView::snooze(const DueAlarm& alarm) {
    scheduler_.snooze(alarm);
}

void AlarmListView::dismiss(const DueAlarm& alarm) {
    scheduler_.dismiss(alarm);
}

void AlarmListView::open(const DueAlarm& alarm) {
    const std::optional<CalendarEvent> event = EventLookup(model_).event(alarm.eventId);
    // A soft-deleted event is gone for the user as much as a purged one.
    if (!event || event->deleted || !openEditor_) {
        return;
    }
    openEditor_(*event, alarm.instanceStart);
}

void AlarmListView::rescheduleAll() {
    scheduler_.snoozeAll(minutes());
}

void AlarmListView::snoozeAll() {
    scheduler_.snoozeAll();
}

void AlarmListView::dismissAll() {
    scheduler_.dismissAll();
}

void AlarmListView::rebuild() {
    const std::vector<DueAlarm>& alarms = due_.list();
    // The rows shown now by occurrence; one whose alarm is listed again unchanged is reused.
    std::map<std::pair<std::int64_t, std::int64_t>, Row> shown;
    for (Row& row : rows_) {
        shown.emplace(std::make_pair(row.alarm.eventId, millisSinceEpoch(row.alarm.instanceStart)), row);
    }
    std::vector<Row> rows;
    std::vector<QWidget*> widgets;
    rows.reserve(alarms.size());
    widgets.reserve(alarms.size());
    // At least the rows shown so far stay (one answered of many leaves the others as they are),
    // and a list that grew while shown fills the height it has.
    const std::size_t wanted = std::max({wanted_, rows_.size(), rowsShownAtOnce()});
    bool more = false;
    for (const DueAlarm& alarm : alarms) {
        const auto found = shown.find({alarm.eventId, millisSinceEpoch(alarm.instanceStart)});
        QWidget* widget = nullptr;
        if (found != shown.end() && found->second.alarm == alarm && found->second.widget != nullptr) {
            widget = found->second.widget;
            found->second.widget = nullptr; // taken: a repeated occurrence gets a row of its own
        } else if (rows.size() < wanted) {
            widget = makeRow(alarm);
        } else {
            more = true; // the rows from here on come as the list is scrolled to them
            break;
        }
        rows.push_back({alarm, widget});
        widgets.push_back(widget);
    }
    hasMore_ = more;
    const bool answeredLast = alarms.empty() && !rows_.empty();
    rows_ = std::move(rows);
    list_->setRows(widgets);
    stack_->setCurrentWidget(alarms.empty() ? static_cast<QWidget*>(empty_) : list_);
    bar_->setEnabled(!alarms.empty());
    // The last alarm answered: the window has nothing left to do, and one kept above the others
    // would go on covering them. (Opened with nothing due, it says so and stays.)
    if (answeredLast && window() != this) {
        window()->close();
        return;
    }
    // Shown with no rows before, only the first rows made measure how many the height holds.
    if (hasMore_ && rows_.size() < rowsShownAtOnce()) {
        rebuild();
    }
}

QWidget* AlarmListView::makeRow(const DueAlarm& alarm) {
    auto* row = new QWidget(list_->canvas());
    row->setObjectName(QStringLiteral("alarmRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    const bool use24Hour = model_.preferences().get(pref::use24Hour);
    layout->addWidget(listStyle::titleAndCaption(QString::fromStdString(alarm.subject),
                                                 listLogic::alarmDetail(alarm, model_.zone(), QLocale(), use24Hour),
                                                 row),
                      1);
    auto* snoozeButton = new QPushButton(QStringLiteral("Snooze"), row);
    snoozeButton->setObjectName(QStringLiteral("snooze"));
    auto* dismissButton = new QPushButton(QStringLiteral("Dismiss"), row);
    dismissButton->setObjectName(QStringLiteral("dismiss"));
    auto* openButton = new QToolButton(row);
    openButton->setObjectName(QStringLiteral("open"));
    openButton->setToolTip(QStringLiteral("Open"));
    openButton->setAutoRaise(true);
    openButton->setIcon(openIcon());
    openButton->setIconSize(QSize(18, 18));
    layout->addWidget(snoozeButton);
    layout->addWidget(dismissButton);
    layout->addWidget(openButton);
    // The alarm is copied into each handler: the row may be replaced while its click runs.
    connect(snoozeButton, &QPushButton::clicked, this, [this, alarm] { snooze(alarm); });
    connect(dismissButton, &QPushButton::clicked, this, [this, alarm] { dismiss(alarm); });
    connect(openButton, &QToolButton::clicked, this, [this, alarm] { open(alarm); });
    return row;
}

const QIcon& AlarmListView::openIcon() {
    if (!openIcon_) {
        openIcon_ = QIcon(monthIcons::pixmap(QStringLiteral("arrow.up.forward.app"),
                                             palette().color(QPalette::ButtonText), 18, devicePixelRatioF()));
    }
    return *openIcon_;
}

} // namespace harbinet
