// The repeat rows of the event editor (see EditorRepeatSection.h).
#include "Features/Editor/EditorRepeatSection.h"

#include "App/UI/QtText.h"
#include "App/UI/WeekdayLetter.h"
#include "Features/Editor/EditorWidgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

namespace harbinet {

using namespace editorWidgets;

EditorRepeatSection::EditorRepeatSection(EditorContext context, EditorState& state, QWidget* parent)
    : QWidget(parent), context_(context), state_(state), form_(sectionForm(this)) {
    buildKindRows();
    buildWeekdayRow();
    buildEndRows();
}

void EditorRepeatSection::buildKindRows() {
    repeat_ = new QComboBox(this);
    repeat_->setObjectName(QStringLiteral("repeat"));
    for (const RepeatKind kind : repeatKind::allCases) {
        repeat_->addItem(qtText(repeatKind::label(kind)), static_cast<int>(kind));
    }
    form_->addRow(QStringLiteral("Repeat"), repeat_);
    connect(repeat_, &QComboBox::activated, this, [this](int index) {
        state_.repeatKind = static_cast<RepeatKind>(repeat_->itemData(index).toInt());
        changed();
    });

    customRule_ = new QLineEdit(this);
    customRule_->setObjectName(QStringLiteral("customRule"));
    customRule_->setPlaceholderText(QStringLiteral("FREQ=MONTHLY;BYDAY=-1FR"));
    customRule_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    form_->addRow(QStringLiteral("RRULE"), customRule_);
    connect(customRule_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.customRule = stdText(text);
        emit edited();
    });
    ruleInvalid_ = new QLabel(QStringLiteral("That isn't a valid rule."), this);
    ruleInvalid_->setObjectName(QStringLiteral("ruleInvalid"));
    QPalette red = ruleInvalid_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    ruleInvalid_->setPalette(red);
    QFont caption = ruleInvalid_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    ruleInvalid_->setFont(caption);
    form_->addRow(QString(), ruleInvalid_);

    interval_ = new QSpinBox(this);
    interval_->setObjectName(QStringLiteral("interval"));
    interval_->setRange(1, 99);
    interval_->setPrefix(QStringLiteral("Every "));
    form_->addRow(QString(), interval_);
    connect(interval_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!refreshing_) {
            state_.interval = value;
            changed();
        }
    });
}

void EditorRepeatSection::buildWeekdayRow() {
    weekdayRow_ = new QWidget(this);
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
            changed();
        });
    }
    weekdays->addStretch(1);
    form_->addRow(QString(), weekdayRow_);
}

void EditorRepeatSection::buildEndRows() {
    endRow_ = new QWidget(this);
    auto* ends = new QHBoxLayout(endRow_);
    ends->setContentsMargins(0, 0, 0, 0);
    ends->setSpacing(12);
    auto* endGroup = new QButtonGroup(endRow_);
    int mode = 0;
    // Radio buttons: the chosen end reads as chosen in every palette, where a pressed tool
    // button differs from the others by a shade that a dark palette hardly shows.
    for (const QString& text :
         {QStringLiteral("Never"), QStringLiteral("On date"), QStringLiteral("After")}) {
        auto* button = new QRadioButton(text, endRow_);
        button->setObjectName(QStringLiteral("end%1").arg(mode));
        endGroup->addButton(button, mode++);
        ends->addWidget(button);
        endButtons_.push_back(button);
    }
    ends->addStretch(1);
    form_->addRow(QStringLiteral("End"), endRow_);
    connect(endGroup, &QButtonGroup::idClicked, this, [this](int id) {
        state_.endMode = static_cast<EditorState::EndMode>(id);
        changed();
    });

    until_ = new QDateEdit(this);
    until_->setObjectName(QStringLiteral("until"));
    until_->setCalendarPopup(true);
    until_->setDisplayFormat(shortDateFormat(QLocale()));
    form_->addRow(QStringLiteral("Until"), until_);
    connect(until_, &QDateEdit::dateChanged, this, [this](const QDate& value) {
        if (!refreshing_) {
            state_.untilDate = dayOf(value).startIn(state_.current);
            changed();
        }
    });

    count_ = new QSpinBox(this);
    count_->setObjectName(QStringLiteral("count"));
    count_->setRange(1, 999);
    count_->setSuffix(QStringLiteral(" times"));
    form_->addRow(QString(), count_);
    connect(count_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!refreshing_) {
            state_.count = value;
            changed();
        }
    });
}

void EditorRepeatSection::changed() {
    invalidate();
    emit edited();
}

bool EditorRepeatSection::refresh() {
    const EditorState& st = state_;
    const int localeFirst = QLocale().firstDayOfWeek() == Qt::Sunday ? 1 : QLocale().firstDayOfWeek() + 1;
    Shown now{st.repeatKind, st.customRule,      st.interval, st.weekdays,
              st.endMode,    st.untilDate,       st.count,    settingsOf(context_.prefs).firstWeekday,
              localeFirst,   st.current.zoneId(),  st.repeatDay()};
    if (shown_ == now) {
        return false;
    }
    refreshing_ = true;
    const bool repeats = now.kind != RepeatKind::none;
    const bool custom = now.kind == RepeatKind::custom;
    {
        const QSignalBlocker block(repeat_);
        setComboIndexByData(repeat_, static_cast<int>(now.kind));
    }
    if (customRule_->text() != qtText(now.customRule)) {
        customRule_->setText(qtText(now.customRule));
    }
    form_->setRowVisible(customRule_, custom);
    form_->setRowVisible(ruleInvalid_, custom && st.customRuleInvalid());

    interval_->setValue(std::clamp(now.interval, 1, 99));
    // "Every 1 month on the third Friday": the day the rule keeps, which the choice's name
    // does not say.
    interval_->setSuffix(QStringLiteral(" ") + qtText(st.unit()) +
                         (now.repeatDay.empty() ? QString() : QStringLiteral(" ") + qtText(now.repeatDay)));
    form_->setRowVisible(interval_, !custom && st.showsIntervalRow());

    drawWeekdays(now);

    form_->setRowVisible(endRow_, repeats);
    for (std::size_t i = 0; i < endButtons_.size(); ++i) {
        endButtons_[i]->setChecked(static_cast<int>(now.endMode) == static_cast<int>(i));
    }
    const LocalDateTime until = st.current.split(now.until);
    until_->setDate(QDate(until.year, until.month, until.day));
    form_->setRowVisible(until_, repeats && now.endMode == EditorState::EndMode::onDate);
    count_->setValue(std::clamp(now.count, 1, 999));
    form_->setRowVisible(count_, repeats && now.endMode == EditorState::EndMode::afterCount);
    shown_ = std::move(now);
    refreshing_ = false;
    return true;
}

void EditorRepeatSection::drawWeekdays(const Shown& now) {
    const std::array<int, 7> order = EditorState::weekdayOrder(now.firstWeekday, now.localeFirstWeekday);
    for (std::size_t i = 0; i < order.size(); ++i) {
        QToolButton* toggle = weekdayButtons_[i];
        const int weekday = order[i];
        toggle->setProperty("weekday", weekday);
        toggle->setObjectName(QStringLiteral("weekday%1").arg(weekday));
        // Qt numbers Monday 1 ... Sunday 7.
        toggle->setText(weekdayLetter(QLocale(), weekday == 1 ? 7 : weekday - 1));
        toggle->setChecked(now.weekdays.count(weekday) > 0);
    }
    form_->setRowVisible(weekdayRow_, now.kind == RepeatKind::weekly);
}

} // namespace harbinet
