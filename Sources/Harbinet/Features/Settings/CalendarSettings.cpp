// The Calendar tab. See CalendarSettings.h.
#include "Features/Settings/CalendarSettings.h"

#include "App/Model/DataMaintenance.h"
#include "App/Model/EventCategories.h"
#include "App/Model/ModelServices.h"
#include "App/Preferences/ActivityTypes.h"
#include "App/Preferences/PreferenceEffects.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/AppLog.h"
#include "App/UI/ZoneChoices.h"
#include "Features/Settings/CalendarChoices.h"
#include "Features/Settings/IntChoices.h"
#include "Features/Settings/SettingsForm.h"
#include "Holidays/HolidayLibrary.h"
#include "Util/Calendar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace harbinet {

namespace {

// Builds the sections of the tab and ties their widgets to preference keys, so most choices are
// stored without code here. Every preference change, from this tab or elsewhere, comes back
// through runHook(), which updates the widgets that depend on another key and then runs the reload
// and rebuild the preferenceEffects table asks for. The category, activity and holiday widgets
// depend on data outside the preferences, so they start empty and are filled at the end of
// construction and at each show. countries_ holds the list the holiday toggles show and is kept in
// step with the stored one.
constexpr int holidayColumns = 3;

// Returns the box it was given, so a picker can be created, named after its key and added to a row
// in one expression.
template <class T> QComboBox* named(QComboBox* box, const PrefKey<T>& key) {
    box->setObjectName(key.key());
    return box;
}

} // namespace

// countries_ is read before any widget exists, since the toggles take their state from it. The
// holiday section gets only an empty grid here; refreshHolidays() puts the toggles in.
CalendarSettings::CalendarSettings(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context), countries_(context.prefs.get(pref::holidayCountries)) {
    const auto page = settingsForm::makePage(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.widget);
    buildEvents(*settingsForm::addSection(page, QStringLiteral("Events")));
    buildMonthView(*settingsForm::addSection(page, QStringLiteral("Month view")));
    buildDayView(*settingsForm::addSection(page, QStringLiteral("Day view")));
    buildCalls(*settingsForm::addSection(page, QStringLiteral("Calls")));
    buildPrinting(*settingsForm::addSection(page, QStringLiteral("Printing")));
    QFormLayout* holidays = settingsForm::addSection(page, QStringLiteral("Holidays"));
    holidays_ = new QWidget;
    holidays_->setObjectName(QStringLiteral("holidays"));
    holidayGrid_ = new QGridLayout(holidays_);
    holidayGrid_->setContentsMargins(0, 0, 0, 0);
    holidays->addRow(holidays_);
    buildMaintenance(*settingsForm::addSection(page, QStringLiteral("Maintenance")));

    // Connected for every key, not just those of this tab, as a reset or another tab can change
    // what is shown here.
    connect(&context_.prefs, &Preferences::changed, this, &CalendarSettings::runHook);
    connect(&context_.model, &ModelServices::revisionChanged, this, &CalendarSettings::refreshDataChoices);
    // Both calls must follow the build steps: the first uses category_ and activity_ from
    // buildEvents(), the second holidayGrid_.
    refreshDataChoices();
    refreshHolidays();
}

// Most rows hand a key and its choices to settingsForm::picker. The zone row needs its own reading
// and writing functions, and the category and activity rows start without choices because theirs
// can change while the tab lives.
void CalendarSettings::buildEvents(QFormLayout& form) {
    Preferences& prefs = context_.prefs;
    form.addRow(
        QStringLiteral("Default duration"),
        named(settingsForm::picker(prefs, pref::defaultDuration, minuteChoices({15, 30, 45, 60, 90, 120})),
              pref::defaultDuration));
    // Without a stored zone (or with one that names no zone) the picker shows the current one;
    // nothing is stored until a pick.
    const QString currentZone = QString::fromStdString(Calendar::current().zoneId());
    // The context may come without a zone source; the picker then gets an empty list instead of a
    // call to an unset function.
    auto* zone = settingsForm::picker(
        prefs, pref::defaultTimeZone.key(),
        calendarChoices::zoneChoices(context_.timeZones ? context_.timeZones() : std::vector<std::string>{},
                                     context_.model.now()),
        [&prefs, currentZone] {
            // defaultZone() gives no calendar when the stored text is missing or names no zone,
            // and that is when currentZone stands in. The zone is captured as a copy because the
            // local ends with this method, while `prefs` refers to the object in the context.
            const std::optional<Calendar> stored = prefs.defaultZone();
            return QVariant(stored ? QString::fromStdString(stored->zoneId()) : currentZone);
        },
        [&prefs](const QVariant& v) { prefs.set(pref::defaultTimeZone, v.toString()); });
    zoneChoices::makeFilterable(*zone);
    form.addRow(QStringLiteral("Default time zone"), named(zone, pref::defaultTimeZone));
    // Left without rows here; refreshDataChoices() fills it from the model's categories.
    category_ = named(settingsForm::picker(prefs, pref::defaultCategory, {}), pref::defaultCategory);
    form.addRow(QStringLiteral("Default category"), category_);
    // An edit of this list comes back through runHook(), which refills the default activity picker
    // below with the new types.
    auto* types = settingsForm::textEditor(prefs, pref::activityTypes, 70, activityTypes::bounded);
    types->setObjectName(pref::activityTypes.key());
    form.addRow(QStringLiteral("Activity types"), types);
    activity_ = named(settingsForm::picker(prefs, pref::defaultActivity, {}), pref::defaultActivity);
    form.addRow(QStringLiteral("Default activity"), activity_);
    form.addRow(
        QStringLiteral("Custom duration"),
        named(settingsForm::picker(prefs, pref::customEventDuration, calendarChoices::durationChoices()),
              pref::customEventDuration));
    form.addRow(
        QStringLiteral("Custom duration #2"),
        named(settingsForm::picker(prefs, pref::customEventDuration2, calendarChoices::durationChoices()),
              pref::customEventDuration2));
    form.addRow(QStringLiteral("Edit screen"),
                settingsForm::picker(prefs, pref::editScreenFormat,
                                     {{QStringLiteral("Full"), 0}, {QStringLiteral("Compact"), 1}}));
    form.addRow(settingsForm::checkBox(prefs, pref::openViewOnSelection,
                                       QStringLiteral("Clicking an event opens it read-only first")));
    form.addRow(settingsForm::checkBox(prefs, pref::doubleClickToAdd,
                                       QStringLiteral("Double-click a day to add an event")));
    form.addRow(settingsForm::checkBox(prefs, pref::requireShiftForDragDrop,
                                       QStringLiteral("Hold Shift to drag events to another day")));
}

// Besides the plain rows, this section has one dependent pair: the custom emoji editor and its
// label are visible only while showEmoji is on. The state is set here once and followed by
// runHook() afterwards.
void CalendarSettings::buildMonthView(QFormLayout& form) {
    Preferences& prefs = context_.prefs;
    form.addRow(settingsForm::checkBox(prefs, pref::use24Hour, QStringLiteral("24-hour time")));
    form.addRow(
        QStringLiteral("First day of week"),
        named(settingsForm::picker(prefs, pref::firstWeekday, calendarChoices::weekdayChoices(QLocale())),
              pref::firstWeekday));
    form.addRow(QStringLiteral("Day view starts at"),
                named(settingsForm::picker(prefs, pref::startOfDay, calendarChoices::hourChoices()),
                      pref::startOfDay));
    form.addRow(settingsForm::checkBox(prefs, pref::weekNumbers, QStringLiteral("Week numbers")));
    form.addRow(settingsForm::checkBox(prefs, pref::showStartTime, QStringLiteral("Show start times")));
    form.addRow(QStringLiteral("Category colors"),
                settingsForm::picker(prefs, pref::monthViewCategoryColorMode,
                                     {{QStringLiteral("Off"), 0},
                                      {QStringLiteral("As background"), 1},
                                      {QStringLiteral("As text color"), 2}}));
    form.addRow(settingsForm::checkBox(prefs, pref::strikeCompleted,
                                       QStringLiteral("Strike through completed events")));
    form.addRow(settingsForm::checkBox(prefs, pref::hoverDetails, QStringLiteral("Details when hovering")));
    // intChoices() labels plain numbers, so the row for 0 is put in front by hand, with words in
    // place of a count: "Fit to the cell", then 2, 3 and so on.
    auto perCell = intChoices({2, 3, 4, 5, 6, 8, 10});
    perCell.insert(perCell.begin(), {QStringLiteral("Fit to the cell"), 0});
    form.addRow(QStringLiteral("Events per day"),
                named(settingsForm::picker(prefs, pref::maxEventsPerCell, perCell), pref::maxEventsPerCell));
    auto* emoji = settingsForm::checkBox(
        prefs, pref::showEmoji,
        QStringLiteral("Emoji for event words (birthday \U0001F382, flight \u2708\uFE0F \u2026)"));
    emoji->setObjectName(pref::showEmoji.key());
    form.addRow(emoji);
    customEmoji_ = settingsForm::textEditor(prefs, pref::customEmoji, 50);
    customEmoji_->setObjectName(pref::customEmoji.key());
    form.addRow(QStringLiteral("Your own (word=emoji)"), customEmoji_);
    // The form makes this label itself and can return it only once the row has been added. It is
    // kept because hiding the editor alone would leave its label standing.
    customEmojiLabel_ = form.labelForField(customEmoji_);
    const bool shown = prefs.get(pref::showEmoji);
    customEmoji_->setVisible(shown);
    customEmojiLabel_->setVisible(shown);
}

// The rows are bound to their keys alone; a change reaches the day view through the effects table
// in runHook(), not through a handler here.
void CalendarSettings::buildDayView(QFormLayout& form) {
    Preferences& prefs = context_.prefs;
    form.addRow(QStringLiteral("Rows every"), settingsForm::picker(prefs, pref::dayViewInterval,
                                                                   {{QStringLiteral("15 minutes"), 15},
                                                                    {QStringLiteral("30 minutes"), 30},
                                                                    {QStringLiteral("60 minutes"), 60}}));
    form.addRow(
        settingsForm::checkBox(prefs, pref::showStartTimeInDayView, QStringLiteral("Show start time")));
    form.addRow(settingsForm::checkBox(prefs, pref::showDurationInDayView, QStringLiteral("Show duration")));
    form.addRow(QStringLiteral("Subject"),
                settingsForm::picker(
                    prefs, pref::calendarFormatDayView,
                    {{QStringLiteral("Subject"), 0}, {QStringLiteral("Linked contact: Subject"), 1}}));
    form.addRow(
        QStringLiteral("Shortest event shown as"),
        settingsForm::picker(prefs, pref::minimumEventDisplaySize, minuteChoices({5, 10, 15, 30, 60})));
    // As with the events per cell, 0 is a special value and not a count: it is stored for "No
    // limit" and placed before 2 to 6.
    auto sideBySide = intChoices({2, 3, 4, 5, 6});
    sideBySide.insert(sideBySide.begin(), {QStringLiteral("No limit"), 0});
    form.addRow(QStringLiteral("Events side by side"),
                named(settingsForm::picker(prefs, pref::maxEventsPerSlotDayView, sideBySide),
                      pref::maxEventsPerSlotDayView));
    form.addRow(
        QStringLiteral("All-day rows"),
        named(settingsForm::picker(prefs, pref::alldayRows, intChoices({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})),
              pref::alldayRows));
    form.addRow(settingsForm::checkBox(prefs, pref::stackAlldayVertically,
                                       QStringLiteral("Stack all-day events vertically")));
    form.addRow(settingsForm::checkBox(prefs, pref::showMoreByDefault,
                                       QStringLiteral("Show all all-day events (\"more\" open by default)")));
}

// Needs no members or handlers, as nothing else on the tab depends on these keys. A new row here
// takes effect on the display only as far as the preferenceEffects table has an entry for its key.
void CalendarSettings::buildCalls(QFormLayout& form) {
    Preferences& prefs = context_.prefs;
    form.addRow(
        QStringLiteral("Call duration"),
        settingsForm::picker(prefs, pref::callDurationDefault, minuteChoices({5, 10, 15, 30, 45, 60})));
    form.addRow(
        settingsForm::checkBox(prefs, pref::callsDefaultAsFree, QStringLiteral("New calls show as Free")));
    form.addRow(settingsForm::checkBox(prefs, pref::rollverCallsToToday,
                                       QStringLiteral("Roll over open calls to today")));
    form.addRow(settingsForm::checkBox(
        prefs, pref::useCalendarIconsForCallMeetTask,
        QStringLiteral("Icons for Call, Meeting and To-do (\U0001F4DE \U0001F465 \u2705)")));
}

// The start hour is stored as 0 to 23 and the length as a number of hours. The two are picked
// independently, so a start at 20 with 8 hours is possible and runs past midnight.
void CalendarSettings::buildPrinting(QFormLayout& form) {
    Preferences& prefs = context_.prefs;
    form.addRow(QStringLiteral("Day view print starts at"),
                settingsForm::picker(prefs, pref::reportStartTime, calendarChoices::hourChoices()));
    form.addRow(QStringLiteral("Hours printed"),
                settingsForm::picker(prefs, pref::reportDuration, intChoices({4, 6, 8, 10, 12, 14, 16, 24})));
}

// Unlike the other sections this one stores nothing: the number of months lives in the spin box
// alone and is 24 again when the tab is next created.
void CalendarSettings::buildMaintenance(QFormLayout& form) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    purgeMonths_ = new QSpinBox;
    purgeMonths_->setObjectName(QStringLiteral("purgeMonths"));
    // The arrows move by 3, so from 24 to 27 or 21, but a typed value in between, such as 25, is
    // taken as well. The lower end keeps the last three months out of reach of a purge from here.
    purgeMonths_->setRange(3, 120);
    purgeMonths_->setSingleStep(3);
    purgeMonths_->setValue(24);
    purgeMonths_->setPrefix(QStringLiteral("Purge local events older than "));
    purgeMonths_->setSuffix(QStringLiteral(" months"));
    auto* purge = new QPushButton(QStringLiteral("Purge Calendar"));
    purge->setObjectName(QStringLiteral("purge"));
    connect(purge, &QPushButton::clicked, this, &CalendarSettings::purge);
    layout->addWidget(purgeMonths_);
    layout->addWidget(purge);
    // Takes up the spare width, so the box and its button stay together at the start of the row.
    layout->addStretch(1);
    form.addRow(row);
    auto* rebuild = new QPushButton(QStringLiteral("Rebuild Calendar Display"));
    rebuild->setObjectName(QStringLiteral("rebuild"));
    connect(rebuild, &QPushButton::clicked, this, [this] {
        // The effect is optional in the context; when it is unset the click does nothing.
        if (context_.effects.scheduleRebuild) {
            context_.effects.scheduleRebuild(true);
        }
    });
    form.addRow(rebuild);
}

// The member is updated before the preference is written. When the notice then reaches
// followStoredCountries(), the stored list equals countries_ and the toggles are left alone.
void CalendarSettings::setCountry(const QString& country, bool on) {
    countries_ = calendarChoices::toggledCountries(countries_, country, on);
    // The change notice runs the table (runHook): the rebuild it asks for reads the list.
    context_.prefs.set(pref::holidayCountries, countries_);
}

// Takes the months from the spin box at the moment of the click and reports the count that
// purgeOlder() returns, also when it is 0.
void CalendarSettings::purge() {
    const std::int64_t removed = DataMaintenance(context_.model).purgeOlder(purgeMonths_->value());
    context_.desktop->inform(QStringLiteral("Purged"),
                             QStringLiteral("%1 old events were removed.").arg(removed));
}

// The holiday folder is read again here because nothing tells the tab when its files change. The
// toggles are made anew from countries_, so a choice made earlier is still ticked.
void CalendarSettings::showEvent(QShowEvent* event) {
    refreshDataChoices();
    refreshHolidays();
    QWidget::showEvent(event);
}

void CalendarSettings::refreshDataChoices() {
    // A stored name that is none of the choices (a category since deleted, a hand-edited file)
    // shows "None", which is what new events then get.
    const auto fill = [](QComboBox& box, const std::vector<PickerChoice>& choices, const QString& stored) {
        const bool known = std::any_of(choices.begin(), choices.end(),
                                       [&](const PickerChoice& choice) { return choice.value == stored; });
        settingsForm::fillPicker(box, choices, known ? stored : QString());
    };
    fill(*category_, calendarChoices::categoryChoices(EventCategories(context_.model).list()),
         context_.prefs.get(pref::defaultCategory));
    fill(*activity_, calendarChoices::activityChoices(context_.prefs.activityTypes()),
         context_.prefs.get(pref::defaultActivity));
}

// Replaces every toggle rather than comparing old and new names, so added and removed holiday
// files are handled alike. With no countries the grid just stays empty.
void CalendarSettings::refreshHolidays() {
    // takeAt() hands over the layout item but not its widget, which still belongs to holidays_.
    // Both must be deleted: a check box left behind would stay on the page and be found again by
    // followStoredCountries(). The loop ends when takeAt(0) returns null.
    while (QLayoutItem* item = holidayGrid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto names = holidayLibrary::countries(context_.model.holidayFolder());
    int index = 0;
    for (const auto& name : names) {
        const QString country = QString::fromStdString(name);
        auto* toggle = new QCheckBox(country);
        // followStoredCountries() reads the country back from the object name, so the name must
        // stay exactly the one used in countries_.
        toggle->setObjectName(country);
        // Set before the signal is connected, so filling the grid doesn't call setCountry() and
        // write the preference for each ticked country.
        toggle->setChecked(countries_.contains(country));
        connect(toggle, &QCheckBox::toggled, this, [this, country](bool on) { setCountry(country, on); });
        // Fills row by row: with three columns, index 4 lands in row 1, column 1, both counted
        // from 0.
        holidayGrid_->addWidget(toggle, index / holidayColumns, index % holidayColumns);
        ++index;
    }
}

void CalendarSettings::followStoredCountries() {
    // Written elsewhere (the reset of every setting, which brings back the region's country):
    // the toggles show what the display uses. The tab's own writes find nothing to change.
    const QStringList stored = context_.prefs.get(pref::holidayCountries);
    // The comparison includes the order. That works for the tab's own writes because setCountry()
    // stores the very list it keeps.
    if (stored == countries_) {
        return;
    }
    // Taken over before the toggles change, as the loop below reads the new state from it.
    countries_ = stored;
    for (auto* toggle : holidays_->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Without the blocker each box that changes would call setCountry() and write the list
        // back in the middle of the update, once per changed country.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(countries_.contains(toggle->objectName()));
    }
}

// Works in two steps for each changed key: first the widgets of this tab that depend on it, then
// the effects outside the tab. A key that matches no branch still goes through the second step, so
// keys set on other tabs get their reload or rebuild from here too.
void CalendarSettings::runHook(const QString& key) {
    if (key == pref::holidayCountries) {
        followStoredCountries();
    } else if (key == pref::activityTypes) {
        // The stored default activity may be missing from the edited types; refilling then shows
        // "None" for it.
        refreshDataChoices();
    } else if (key == pref::showEmoji) {
        // Read from the preferences rather than from the check box, so a change made elsewhere,
        // such as a reset, also shows or hides the editor.
        const bool shown = context_.prefs.get(pref::showEmoji);
        customEmoji_->setVisible(shown);
        customEmojiLabel_->setVisible(shown);
    }
    // The model's share of the table (the reload and the rebuild); the window and alarm tabs
    // run the panel's and the alarms' share, the hot key row its own.
    PreferenceHooks hooks;
    // Only these two hooks are set and the others keep their defaults. Filling in another here
    // would run that effect twice for one change if a different tab already runs it.
    hooks.reloadVisible = context_.effects.reloadVisible;
    hooks.scheduleRebuild = context_.effects.scheduleRebuild;
    preferenceEffects::run(key, hooks);
}

} // namespace harbinet
