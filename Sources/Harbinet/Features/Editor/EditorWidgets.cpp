// Helpers shared by the editor's sections (see EditorWidgets.h).
#include "Features/Editor/EditorWidgets.h"

#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/MonthIcons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace harbinet::editorWidgets {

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

QString shortDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy"))) {
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
    return format;
}

QDate dateOf(DayKey day) {
    return QDate(day.year(), day.month(), day.day());
}

DayKey dayOf(const QDate& date) {
    return DayKey::from(date.year(), date.month(), date.day());
}

QFormLayout* sectionForm(QWidget* owner) {
    auto* form = new QFormLayout(owner);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

QGroupBox* group(QWidget* parent, const std::vector<QWidget*>& parts) {
    auto* box = new QGroupBox(parent);
    auto* stack = new QVBoxLayout(box);
    for (QWidget* part : parts) {
        part->setParent(box);
        stack->addWidget(part);
    }
    return box;
}

void alignLabels(const std::vector<QFormLayout*>& forms) {
    int labelWidth = 0;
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

EditorSettings settingsOf(const Preferences& p) {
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

} // namespace harbinet::editorWidgets
