#include "Features/Editor/EventEditorView.h"

#include "App/Model/AppModel.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "Features/Editor/CategoryPicker.h"
#include "Features/Editor/EditorPrompts.h"
#include "Features/Editor/EmojiPicker.h"
#include "App/UI/MonthIcons.h"
#include "Store/CalendarStore.h"
#include "Store/SourceKind.h"
#include "Store/TextLimits.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace harbinet {

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string str(const QString& text) {
    return text.toStdString();
}

// The pickers show wall-clock fields of the display zone; they hold them as UTC date-times so
// that Qt applies no zone of its own (the display zone need not be the process zone).
QDateTime wallClock(Instant t, const Calendar& calendar) {
    const LocalDateTime local = calendar.split(t);
    return QDateTime(QDate(local.year, local.month, local.day), QTime(local.hour, local.minute, local.second),
                     Qt::UTC);
}

Instant fromWallClock(const QDateTime& value, const Calendar& calendar) {
    const QDate date = value.date();
    const QTime time = value.time();
    return calendar.compose(
        {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), 0});
}

QDate dateOf(DayKey day) {
    return QDate(day.year(), day.month(), day.day());
}

DayKey dayOf(const QDate& date) {
    return DayKey::from(date.year(), date.month(), date.day());
}

QGroupBox* section(QWidget* parent, QFormLayout*& form) {
    auto* box = new QGroupBox(parent);
    form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return box;
}

void setComboIndexByData(QComboBox* combo, const QVariant& value) {
    combo->setCurrentIndex(combo->findData(value));
}

QToolButton* symbolButton(const QString& symbol, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(
        QIcon(monthIcons::pixmap(symbol, parent->palette().color(QPalette::ButtonText), 18, 2.0)));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(help);
    return button;
}

} // namespace

EventEditorView::EventEditorView(EditorContext context, const CalendarEvent& event,
                                 std::optional<Instant> instanceStart, QString windowKey, QWidget* parent)
    : QWidget(parent), context_(context),
      state_(event, instanceStart, context.model.now(), context.model.zone()),
      windowKey_(std::move(windowKey)) {
    build();
    refresh();
    connect(&context_.model, &AppModel::revisionChanged, this, [this] { refreshConflicts(); });
    connect(&context_.model, &AppModel::sourcesChanged, this, [this] { refresh(); });
    // The pickers show the display zone; a shift of it shows at once.
    connect(&context_.model, &AppModel::zoneChanged, this, [this] {
        state_.current = context_.model.zone();
        refresh();
    });
}

EventEditorView::~EventEditorView() = default;

EditorSettings EventEditorView::settings() const {
    const Preferences& p = context_.prefs;
    EditorSettings s;
    s.defaultDuration = p.get(pref::defaultDuration);
    s.customEventDuration = p.get(pref::customEventDuration);
    s.customEventDuration2 = p.get(pref::customEventDuration2);
    s.callDurationDefault = p.get(pref::callDurationDefault);
    s.callsDefaultAsFree = p.get(pref::callsDefaultAsFree);
    s.editScreenFormat = p.get(pref::editScreenFormat);
    s.firstWeekday = p.get(pref::firstWeekday);
    return s;
}

// ==== Building the form ========================================================================

void EventEditorView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    page_ = page;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    // ---- The overlap warning -----------------------------------------------------------------
    warningRow_ = new QWidget(page);
    warningRow_->setObjectName(QStringLiteral("overlapWarning"));
    auto* warning = new QHBoxLayout(warningRow_);
    warning->setContentsMargins(4, 0, 4, 0);
    const QColor orange(0xFF, 0x95, 0x00);
    auto* warningIcon = new QLabel(warningRow_);
    warningIcon->setPixmap(
        monthIcons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), orange, 16, devicePixelRatioF()));
    warningText_ = new QLabel(warningRow_);
    warningText_->setTextFormat(Qt::PlainText);
    QPalette warningPalette = warningText_->palette();
    warningPalette.setColor(QPalette::WindowText, orange);
    warningText_->setPalette(warningPalette);
    warning->addWidget(warningIcon);
    warning->addWidget(warningText_, 1);
    column->addWidget(warningRow_);

    // ---- Section one: subject, activity, times -------------------------------------------
    column->addWidget(section(page, mainForm_));
    auto* subjectRow = new QWidget(page);
    auto* subjectLayout = new QHBoxLayout(subjectRow);
    subjectLayout->setContentsMargins(0, 0, 0, 0);
    subjectLayout->setSpacing(8);
    subject_ = new QLineEdit(subjectRow);
    subject_->setObjectName(QStringLiteral("subject"));
    subject_->setPlaceholderText(QStringLiteral("Subject"));
    subject_->setMaxLength(static_cast<int>(textLimits::subjectBytes)); // characters here; bytes on save
    subject_->setFrame(false);
    QFont subjectFont = subject_->font();
    subjectFont.setPointSizeF(17);
    subjectFont.setWeight(QFont::DemiBold);
    subject_->setFont(subjectFont);
    emojiButton_ = symbolButton(QStringLiteral("face.smiling"), QStringLiteral("Add an emoji"), subjectRow);
    emojiButton_->setObjectName(QStringLiteral("emojiButton"));
    subjectLayout->addWidget(subject_, 1);
    subjectLayout->addWidget(emojiButton_);
    mainForm_->addRow(subjectRow);
    connect(subject_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.draft.subject = str(text);
        refresh();
    });
    connect(emojiButton_, &QToolButton::clicked, this, &EventEditorView::showEmojiPicker);

    activity_ = new QComboBox(page);
    activity_->setObjectName(QStringLiteral("activity"));
    mainForm_->addRow(QStringLiteral("Activity"), activity_);
    connect(activity_, &QComboBox::activated, this, [this](int index) {
        state_.setActivity(str(activity_->itemData(index).toString()), settings());
        refresh();
    });

    allDay_ = new QCheckBox(page);
    allDay_->setObjectName(QStringLiteral("allDay"));
    mainForm_->addRow(QStringLiteral("All day"), allDay_);
    connect(allDay_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) {
            return;
        }
        state_.setAllDay(on, settings());
        refresh();
    });

    const auto timePair = [page](QDateTimeEdit*& time, QDateEdit*& date, const QString& name) {
        auto* holder = new QWidget(page);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        time = new QDateTimeEdit(holder);
        time->setObjectName(name + QStringLiteral("Time"));
        time->setTimeSpec(Qt::UTC);
        time->setCalendarPopup(true);
        time->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat) + QStringLiteral("  ") +
                               QLocale().timeFormat(QLocale::ShortFormat));
        date = new QDateEdit(holder);
        date->setObjectName(name + QStringLiteral("Date"));
        date->setCalendarPopup(true);
        date->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        layout->addWidget(time);
        layout->addWidget(date);
        layout->addStretch(1);
        return holder;
    };
    mainForm_->addRow(QStringLiteral("Starts"), timePair(startTime_, startDate_, QStringLiteral("start")));
    mainForm_->addRow(QStringLiteral("Ends"), timePair(endTime_, endDate_, QStringLiteral("end")));
    connect(startTime_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        if (refreshing_) {
            return;
        }
        state_.setStart(fromWallClock(value, state_.current));
        refresh();
    });
    connect(endTime_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        if (refreshing_) {
            return;
        }
        state_.setEnd(fromWallClock(value, state_.current));
        refresh();
    });
    connect(startDate_, &QDateEdit::dateChanged, this, [this](const QDate& value) {
        if (refreshing_) {
            return;
        }
        state_.setAllDayFirstDay(dayOf(value));
        refresh();
    });
    connect(endDate_, &QDateEdit::dateChanged, this, [this](const QDate& value) {
        if (refreshing_) {
            return;
        }
        state_.setAllDayLastDay(dayOf(value));
        refresh();
    });

    duration_ = new QComboBox(page);
    duration_->setObjectName(QStringLiteral("duration"));
    duration_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    mainForm_->addRow(QStringLiteral("Duration"), duration_);
    connect(duration_, &QComboBox::activated, this, [this](int index) {
        state_.setDuration(duration_->itemData(index).toInt());
        refresh();
    });

    zone_ = new QComboBox(page);
    zone_->setObjectName(QStringLiteral("timeZone"));
    zone_->setMaxVisibleItems(20);
    for (const std::string& id : EditorState::zones(state_.current.zoneId())) {
        zone_->addItem(qs(EditorState::zoneLabel(id)), qs(id));
    }
    mainForm_->addRow(QStringLiteral("Time zone"), zone_);
    connect(zone_, &QComboBox::activated, this, [this](int index) {
        state_.draft.eventTZ = str(zone_->itemData(index).toString());
        refresh();
    });

    // ---- Section two: alarm and repeat ---------------------------------------------------------
    column->addWidget(section(page, repeatForm_));
    alarm_ = new QComboBox(page);
    alarm_->setObjectName(QStringLiteral("alarm"));
    repeatForm_->addRow(QStringLiteral("Alarm"), alarm_);
    connect(alarm_, &QComboBox::activated, this, [this](int index) {
        state_.alarmChoice = alarm_->itemData(index).toInt();
        refresh();
    });
    customAlarm_ = new QSpinBox(page);
    customAlarm_->setObjectName(QStringLiteral("customAlarm"));
    customAlarm_->setRange(0, 10080);
    customAlarm_->setSingleStep(5);
    repeatForm_->addRow(QString(), customAlarm_);
    connect(customAlarm_, &QSpinBox::valueChanged, this, [this](int value) {
        if (refreshing_) {
            return;
        }
        state_.customAlarm = value;
        refresh();
    });

    repeat_ = new QComboBox(page);
    repeat_->setObjectName(QStringLiteral("repeat"));
    for (const RepeatKind kind : repeatKind::allCases) {
        repeat_->addItem(qs(repeatKind::label(kind)), static_cast<int>(kind));
    }
    repeatForm_->addRow(QStringLiteral("Repeat"), repeat_);
    connect(repeat_, &QComboBox::activated, this, [this](int index) {
        state_.repeatKind = static_cast<RepeatKind>(repeat_->itemData(index).toInt());
        refresh();
    });

    customRule_ = new QLineEdit(page);
    customRule_->setObjectName(QStringLiteral("customRule"));
    customRule_->setPlaceholderText(QStringLiteral("FREQ=MONTHLY;BYDAY=-1FR"));
    customRule_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    repeatForm_->addRow(QStringLiteral("RRULE"), customRule_);
    connect(customRule_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.customRule = str(text);
        refresh();
    });
    ruleInvalid_ = new QLabel(QStringLiteral("That isn't a valid rule."), page);
    ruleInvalid_->setObjectName(QStringLiteral("ruleInvalid"));
    QPalette red = ruleInvalid_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    ruleInvalid_->setPalette(red);
    QFont caption = ruleInvalid_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    ruleInvalid_->setFont(caption);
    repeatForm_->addRow(QString(), ruleInvalid_);

    interval_ = new QSpinBox(page);
    interval_->setObjectName(QStringLiteral("interval"));
    interval_->setRange(1, 99);
    interval_->setPrefix(QStringLiteral("Every "));
    repeatForm_->addRow(QString(), interval_);
    connect(interval_, &QSpinBox::valueChanged, this, [this](int value) {
        if (refreshing_) {
            return;
        }
        state_.interval = value;
        refresh();
    });

    weekdayRow_ = new QWidget(page);
    auto* weekdays = new QHBoxLayout(weekdayRow_);
    weekdays->setContentsMargins(0, 0, 0, 0);
    weekdays->setSpacing(4);
    for (int i = 0; i < 7; ++i) {
        auto* toggle = new QToolButton(weekdayRow_);
        toggle->setCheckable(true);
        toggle->setMinimumWidth(28);
        weekdays->addWidget(toggle);
        weekdayButtons_.push_back(toggle);
        connect(toggle, &QToolButton::clicked, this, [this, toggle] {
            state_.toggleWeekday(toggle->property("weekday").toInt());
            refresh();
        });
    }
    weekdays->addStretch(1);
    repeatForm_->addRow(QString(), weekdayRow_);

    endRow_ = new QWidget(page);
    auto* ends = new QHBoxLayout(endRow_);
    ends->setContentsMargins(0, 0, 0, 0);
    ends->setSpacing(0);
    auto* endGroup = new QButtonGroup(endRow_);
    int mode = 0;
    for (const QString& text :
         {QStringLiteral("Never"), QStringLiteral("On date"), QStringLiteral("After")}) {
        auto* button = new QToolButton(endRow_);
        button->setText(text);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setObjectName(QStringLiteral("end%1").arg(mode));
        endGroup->addButton(button, mode++);
        ends->addWidget(button);
        endButtons_.push_back(button);
    }
    ends->addStretch(1);
    repeatForm_->addRow(QStringLiteral("End"), endRow_);
    connect(endGroup, &QButtonGroup::idClicked, this, [this](int id) {
        state_.endMode = static_cast<EditorState::EndMode>(id);
        refresh();
    });

    until_ = new QDateEdit(page);
    until_->setObjectName(QStringLiteral("until"));
    until_->setCalendarPopup(true);
    until_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    repeatForm_->addRow(QStringLiteral("Until"), until_);
    connect(until_, &QDateEdit::dateChanged, this, [this](const QDate& value) {
        if (refreshing_) {
            return;
        }
        state_.untilDate = dayOf(value).startIn(state_.current);
        refresh();
    });

    count_ = new QSpinBox(page);
    count_->setObjectName(QStringLiteral("count"));
    count_->setRange(1, 999);
    count_->setSuffix(QStringLiteral(" times"));
    repeatForm_->addRow(QString(), count_);
    connect(count_, &QSpinBox::valueChanged, this, [this](int value) {
        if (refreshing_) {
            return;
        }
        state_.count = value;
        refresh();
    });

    // ---- Section three: location and notes -----------------------------------------------------
    QFormLayout* notesForm = nullptr;
    column->addWidget(section(page, notesForm));
    auto* locationRow = new QWidget(page);
    auto* locationLayout = new QHBoxLayout(locationRow);
    locationLayout->setContentsMargins(0, 0, 0, 0);
    location_ = new QLineEdit(locationRow);
    location_->setObjectName(QStringLiteral("location"));
    location_->setMaxLength(static_cast<int>(textLimits::locationBytes));
    mapsButton_ = symbolButton(QStringLiteral("map"), QStringLiteral("Open in Maps"), locationRow);
    mapsButton_->setObjectName(QStringLiteral("mapsButton"));
    locationLayout->addWidget(location_, 1);
    locationLayout->addWidget(mapsButton_);
    notesForm->addRow(QStringLiteral("Location"), locationRow);
    connect(location_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.draft.location = str(text);
        refresh();
    });
    connect(mapsButton_, &QToolButton::clicked, this, &EventEditorView::openMaps);
    notes_ = new QPlainTextEdit(page);
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setPlaceholderText(QStringLiteral("Notes"));
    notes_->setMinimumHeight(70);
    notes_->setMaximumHeight(110);
    notesForm->addRow(notes_);
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        if (refreshing_) {
            return;
        }
        state_.draft.note = str(notes_->toPlainText());
    });

    // ---- Section four: categories, flags, show as, calendar -------------------------------------
    column->addWidget(section(page, detailsForm_));
    categories_ = new CategoryPicker(state_, context_.model.store(), page);
    detailsForm_->addRow(QStringLiteral("Categories"), categories_->menuButton());
    detailsForm_->addRow(categories_->newCategoryRow());
    connect(categories_, &CategoryPicker::changed, this, [this] { refresh(); });

    auto* flags = new QWidget(page);
    auto* flagLayout = new QHBoxLayout(flags);
    flagLayout->setContentsMargins(0, 0, 0, 0);
    private_ = new QCheckBox(QStringLiteral("Private"), flags);
    private_->setObjectName(QStringLiteral("private"));
    completed_ = new QCheckBox(QStringLiteral("Completed"), flags);
    completed_->setObjectName(QStringLiteral("completed"));
    flagLayout->addWidget(private_);
    flagLayout->addWidget(completed_);
    flagLayout->addStretch(1);
    detailsForm_->addRow(flags);
    connect(private_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            state_.draft.isPrivate = on;
        }
    });
    connect(completed_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            state_.draft.completed = on;
        }
    });

    showAs_ = new QComboBox(page);
    showAs_->setObjectName(QStringLiteral("showAs"));
    int status = 0;
    for (const std::string_view text : EditorState::busyTexts()) {
        showAs_->addItem(qs(text), status++);
    }
    detailsForm_->addRow(QStringLiteral("Show as"), showAs_);
    connect(showAs_, &QComboBox::activated, this, [this](int index) {
        state_.draft.busyStatus = showAs_->itemData(index).toInt();
        refresh();
    });

    calendar_ = new QComboBox(page);
    calendar_->setObjectName(QStringLiteral("calendar"));
    detailsForm_->addRow(QStringLiteral("Calendar"), calendar_);
    connect(calendar_, &QComboBox::activated, this, [this](int index) {
        state_.setCalendar(str(calendar_->itemData(index).toString()));
        refresh();
    });
    column->addStretch(1);

    // One label column for every section, as in a single grouped form.
    int labelWidth = 0;
    const std::vector<QFormLayout*> forms{mainForm_, repeatForm_, notesForm, detailsForm_};
    for (QFormLayout* form : forms) {
        for (int row = 0; row < form->rowCount(); ++row) {
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget()) {
                labelWidth = std::max(labelWidth, item->widget()->sizeHint().width());
            }
        }
    }
    for (QFormLayout* form : forms) {
        for (int row = 0; row < form->rowCount(); ++row) {
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget()) {
                item->widget()->setMinimumWidth(labelWidth);
            }
        }
    }

    // ---- The message of a change that did not happen -------------------------------------------
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("changeError"));
    error_->setTextFormat(Qt::PlainText); // the database's or a server's words
    error_->setWordWrap(true);
    error_->setContentsMargins(12, 6, 12, 0);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, Qt::red);
    error_->setPalette(errorPalette);
    error_->hide();
    outer->addWidget(error_);

    // ---- Divider and buttons -------------------------------------------------------------------
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    outer->addWidget(divider);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(12, 12, 12, 12);
    delete_ = new QPushButton(QStringLiteral("Delete"), this);
    delete_->setObjectName(QStringLiteral("deleteButton"));
    duplicate_ = new QPushButton(QStringLiteral("Duplicate"), this);
    duplicate_->setObjectName(QStringLiteral("duplicateButton"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setDefault(true);
    for (QPushButton* button : {delete_, duplicate_, cancel_}) {
        button->setAutoDefault(false);
    }
    buttons->addWidget(delete_);
    buttons->addWidget(duplicate_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
    delete_->setVisible(state_.original.has_value());
    duplicate_->setVisible(state_.original.has_value());
    connect(delete_, &QPushButton::clicked, this, &EventEditorView::requestDelete);
    connect(duplicate_, &QPushButton::clicked, this, &EventEditorView::duplicate);
    connect(cancel_, &QPushButton::clicked, this, &EventEditorView::cancel);
    connect(save_, &QPushButton::clicked, this, &EventEditorView::trySave);

    auto* saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(saveKey, &QShortcut::activated, this, &EventEditorView::trySave);
    for (const auto returnKey : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | returnKey), this);
        connect(shortcut, &QShortcut::activated, this, &EventEditorView::trySave);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &EventEditorView::cancel);
}

// ==== Redrawing from the state =================================================================

void EventEditorView::refresh() {
    refreshing_ = true;
    const EditorSettings s = settings();
    const EditorState& st = state_;
    const CalendarEvent& d = st.draft;

    // Section one.
    if (subject_->text() != qs(d.subject)) {
        subject_->setText(qs(d.subject));
    }
    std::vector<std::string> types;
    for (const QString& type : context_.prefs.activityTypes()) {
        types.push_back(str(type));
    }
    {
        const QSignalBlocker block(activity_);
        activity_->clear();
        for (const auto& [value, label] : EditorState::activityChoices(types)) {
            activity_->addItem(qs(label), qs(value));
        }
        setComboIndexByData(activity_, qs(d.activityType));
    }
    mainForm_->setRowVisible(activity_, EditorState::showsActivityRow(types, s));
    allDay_->setChecked(d.allDay);
    refreshTimes();

    // Section two.
    {
        const QSignalBlocker block(alarm_);
        alarm_->clear();
        for (const AlarmChoice& choice : st.currentAlarmChoices()) {
            alarm_->addItem(qs(choice.label), choice.minutes);
        }
        setComboIndexByData(alarm_, st.alarmChoice);
    }
    customAlarm_->setValue(st.customAlarm);
    customAlarm_->setSuffix(d.allDay ? QStringLiteral(" minutes into the day")
                                     : QStringLiteral(" minutes before"));
    repeatForm_->setRowVisible(customAlarm_, st.alarmChoice == -2);
    {
        const QSignalBlocker block(repeat_);
        setComboIndexByData(repeat_, static_cast<int>(st.repeatKind));
    }
    refreshRepeat();
    refreshDetails();
    refreshConflicts();
    // A resizable scroll area would squeeze the rows to their minimum heights rather than
    // scroll; the form keeps its natural height instead.
    page_->layout()->activate();
    page_->setMinimumHeight(page_->layout()->sizeHint().height());
    refreshing_ = false;
}

void EventEditorView::refreshTimes() {
    const EditorSettings s = settings();
    const CalendarEvent& d = state_.draft;
    const Calendar& zone = state_.current;
    startTime_->setVisible(!d.allDay);
    endTime_->setVisible(!d.allDay);
    startDate_->setVisible(d.allDay);
    endDate_->setVisible(d.allDay);
    if (d.allDay) {
        startDate_->setDate(dateOf(state_.allDayFirstDay()));
        endDate_->setMinimumDate(dateOf(state_.allDayFirstDay()));
        endDate_->setDate(dateOf(state_.allDayLastDay()));
    } else {
        startTime_->setDateTime(wallClock(d.start, zone));
        endTime_->setMinimumDateTime(wallClock(d.start, zone));
        endTime_->setDateTime(wallClock(d.end, zone));
    }
    {
        const QSignalBlocker block(duration_);
        duration_->clear();
        for (const int minutes : state_.durationChoices(s)) {
            duration_->addItem(qs(EditorState::durationText(minutes)), minutes);
        }
        setComboIndexByData(duration_, state_.durationMinutes());
    }
    mainForm_->setRowVisible(duration_, !d.allDay);
    {
        const QSignalBlocker block(zone_);
        setComboIndexByData(zone_, qs(state_.zoneValue()));
    }
    mainForm_->setRowVisible(zone_, !d.allDay && s.editScreenFormat != 1);
}

void EventEditorView::refreshRepeat() {
    const EditorState& st = state_;
    const bool repeats = st.repeatKind != RepeatKind::none;
    const bool custom = st.repeatKind == RepeatKind::custom;
    if (customRule_->text() != qs(st.customRule)) {
        customRule_->setText(qs(st.customRule));
    }
    repeatForm_->setRowVisible(customRule_, custom);
    repeatForm_->setRowVisible(ruleInvalid_, custom && st.customRuleInvalid());

    interval_->setValue(std::clamp(st.interval, 1, 99));
    interval_->setSuffix(QStringLiteral(" ") + qs(st.unit()));
    repeatForm_->setRowVisible(interval_, !custom && st.showsIntervalRow());

    const int localeFirst = QLocale().firstDayOfWeek() == Qt::Sunday ? 1 : QLocale().firstDayOfWeek() + 1;
    const std::array<int, 7> order = EditorState::weekdayOrder(settings().firstWeekday, localeFirst);
    for (std::size_t i = 0; i < order.size(); ++i) {
        QToolButton* toggle = weekdayButtons_[i];
        const int weekday = order[i];
        toggle->setProperty("weekday", weekday);
        toggle->setObjectName(QStringLiteral("weekday%1").arg(weekday));
        // Qt numbers Monday 1 ... Sunday 7.
        toggle->setText(QLocale().dayName(weekday == 1 ? 7 : weekday - 1, QLocale::NarrowFormat));
        toggle->setChecked(st.weekdays.count(weekday) > 0);
    }
    repeatForm_->setRowVisible(weekdayRow_, st.repeatKind == RepeatKind::weekly);

    repeatForm_->setRowVisible(endRow_, repeats);
    for (std::size_t i = 0; i < endButtons_.size(); ++i) {
        endButtons_[i]->setChecked(static_cast<int>(st.endMode) == static_cast<int>(i));
    }
    const LocalDateTime until = st.current.split(st.untilDate);
    until_->setDate(QDate(until.year, until.month, until.day));
    repeatForm_->setRowVisible(until_, repeats && st.endMode == EditorState::EndMode::onDate);
    count_->setValue(std::clamp(st.count, 1, 999));
    repeatForm_->setRowVisible(count_, repeats && st.endMode == EditorState::EndMode::afterCount);
}

void EventEditorView::refreshDetails() {
    const EditorSettings s = settings();
    const CalendarEvent& d = state_.draft;
    if (location_->text() != qs(d.location)) {
        location_->setText(qs(d.location));
    }
    mapsButton_->setVisible(!d.location.empty());
    if (notes_->toPlainText() != qs(d.note)) {
        notes_->setPlainText(qs(d.note));
    }

    const std::vector<Source>& sources = context_.model.sources();
    const bool appleCalendar = state_.sourceKind(sources) == SourceKind::eventKit;
    categories_->setMenuEnabled(
        !appleCalendar,
        appleCalendar ? QStringLiteral("Apple Calendar uses the calendar's colour instead of categories")
                      : QString());
    categories_->refresh();
    private_->setChecked(d.isPrivate);
    completed_->setChecked(d.completed);
    {
        const QSignalBlocker block(showAs_);
        setComboIndexByData(showAs_, d.busyStatus);
    }
    detailsForm_->setRowVisible(showAs_, s.editScreenFormat != 1);
    {
        const QSignalBlocker block(calendar_);
        calendar_->clear();
        CalendarStore& store = context_.model.store();
        const auto choices =
            state_.calendarChoices(sources, [&store](const std::string& id) { return store.calendars(id); });
        for (const CalendarChoice& choice : choices) {
            calendar_->addItem(qs(choice.label), qs(choice.value));
        }
        setComboIndexByData(calendar_, qs(state_.calendarValue()));
    }
    calendar_->setEnabled(!state_.original.has_value());
}

void EventEditorView::refreshConflicts() {
    const std::string text = EditorState::overlapText(state_.conflicts(context_.model.instancesByDay()));
    warningText_->setText(qs(text));
    if (warningRow_->isVisibleTo(this) != !text.empty()) {
        warningRow_->setVisible(!text.empty());
        page_->layout()->activate();
        page_->setMinimumHeight(page_->layout()->sizeHint().height());
    }
}

void EventEditorView::openMaps() {
    // The location comes from other people's calendars: it is only ever one query value of a
    // fixed https address, never a scheme or a command.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(state_.mapsUrl()), QUrl::StrictMode);
    if (url.isValid()) {
        QDesktopServices::openUrl(url);
    }
}

// ==== Emoji ====================================================================================

void EventEditorView::showEmojiPicker() {
    if (!emojiPicker_) {
        emojiPicker_ = new EmojiPicker(this);
        connect(emojiPicker_, &EmojiPicker::picked, this, [this](const QString& emoji) {
            state_.pickEmoji(str(emoji));
            emojiPicker_->hide();
            refresh();
        });
    }
    if (emojiPicker_->isVisible()) {
        emojiPicker_->hide();
        return;
    }
    emojiPicker_->adjustSize();
    emojiPicker_->move(emojiButton_->mapToGlobal(
        QPoint(emojiButton_->width() - emojiPicker_->width(), emojiButton_->height())));
    emojiPicker_->show();
}

// ==== Save, delete, duplicate ==================================================================

void EventEditorView::trySave() {
    if (state_.saveNeedsScopeQuestion()) {
        if (const auto scope = context_.prompts.askScope(this, EditorPrompts::ScopeQuestion::save)) {
            doSave(*scope);
        }
        return;
    }
    doSave(EditScope::allEvents);
}

void EventEditorView::doSave(EditScope scope) {
    const CalendarEvent event = state_.eventToSave(scope);
    const ChangeResult result = context_.model.save(event, state_.original, state_.instanceStart, scope);
    if (result.isOk()) {
        closeWindow();
    } else {
        showError(result.message);
    }
}

void EventEditorView::requestDelete() {
    if (!state_.original) {
        return;
    }
    if (state_.deleteNeedsScopeQuestion()) {
        if (const auto scope = context_.prompts.askScope(this, EditorPrompts::ScopeQuestion::remove)) {
            doDelete(*scope);
        }
        return;
    }
    if (context_.prompts.confirmDelete(this, qs(state_.deleteConfirmationTitle()))) {
        doDelete(EditScope::allEvents);
    }
}

void EventEditorView::doDelete(EditScope scope) {
    if (!state_.original) {
        return;
    }
    const ChangeResult result = context_.model.deleteEvent(*state_.original, state_.instanceStart, scope);
    if (result.isOk()) {
        closeWindow();
    } else {
        showError(result.message);
    }
}

void EventEditorView::duplicate() {
    const CalendarEvent copy = state_.duplicate();
    WindowManager& windows = context_.windows;
    closeWindow();
    windows.showEditor(copy, std::nullopt);
}

void EventEditorView::cancel() {
    closeWindow();
}

void EventEditorView::closeWindow() {
    // The window manager deletes the window later, so this view outlives the handler.
    if (QWidget* window = context_.windows.window(windowKey_)) {
        window->close();
    }
}

void EventEditorView::showError(const std::string& message) {
    error_->setText(qs(message));
    error_->setVisible(!message.empty());
}

QString EventEditorView::errorMessage() const {
    return error_->isVisible() ? error_->text() : QString();
}

// ==== Registration =============================================================================

void registerEditorWindow(WindowManager& windows, AppModel& model, Preferences& prefs,
                          std::shared_ptr<EditorPrompts> prompts) {
    if (!prompts) {
        prompts = std::make_shared<QtEditorPrompts>();
    }
    // The factory keeps the prompts; the window manager deletes every editor before its factories.
    windows.setContentFactory(
        WindowKind::editor, [&windows, &model, &prefs, prompts](const WindowContent& content) -> QWidget* {
            if (!content.event) {
                return nullptr;
            }
            auto* view = new EventEditorView(EditorContext{model, prefs, windows, *prompts}, *content.event,
                                             content.instanceStart, content.key);
            return view;
        });
    // Chips and alarms open editors by event id.
    windows.setEventLookup([&model](std::int64_t id) { return model.store().event(id); });
    QObject::connect(&windows, &WindowManager::panelCommand, &windows,
                     [&windows, &model](panelLogic::Command command) {
                         if (command == panelLogic::Command::NewEvent) {
                             windows.showEditor(model.newEvent(std::nullopt), std::nullopt);
                         }
                     });
}

} // namespace harbinet
