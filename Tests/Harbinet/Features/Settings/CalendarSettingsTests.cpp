// Guards the Calendar tab: the custom-duration labels, which keys ask for a reload or a
// rebuild (whoever writes them), the choice rows read from data (categories, activity types,
// zones), the holiday countries stored sorted before the rebuild, and the purge with its count.
#include "App/Model/HolidayChoice.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "Features/Settings/AdvancedActions.h"
#include "Features/Settings/CalendarChoices.h"
#include "Features/Settings/CalendarSettings.h"
#include "SettingsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <fstream>

namespace harbinet::test {
namespace {

QStringList labels(const QComboBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) {
        texts << box.itemText(i);
    }
    return texts;
}

TEST(CalendarChoices, CustomDurationLabels) {
    // Hours and minutes, each singular or plural: never "1 minutes" or a rounded "1.2 hours".
    const std::pair<int, const char*> cases[] = {
        {1, "1 minute"},
        {5, "5 minutes"},
        {59, "59 minutes"},
        {60, "1 hour"},
        {61, "1 hour 1 minute"},
        {75, "1 hour 15 minutes"},
        {105, "1 hour 45 minutes"},
        {150, "2 hours 30 minutes"},
        {600, "10 hours"},
        {720, "12 hours"},
    };
    for (const auto& [minutes, label] : cases) {
        EXPECT_EQ(calendarChoices::durationLabel(minutes), label) << minutes;
    }
    const auto choices = calendarChoices::durationChoices();
    ASSERT_EQ(choices.size(), 15u);
    EXPECT_EQ(choices.front(), (PickerChoice{"None", 0}));
    EXPECT_EQ(choices.back(), (PickerChoice{"12 hours", 720}));
    EXPECT_EQ(calendarChoices::hourChoices()[8], (PickerChoice{"8:00", 8}));
    const auto weekdays = calendarChoices::weekdayChoices(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(weekdays[0], (PickerChoice{"From region", 0}));
    EXPECT_EQ(weekdays[1], (PickerChoice{"Sunday", 1}));
    EXPECT_EQ(weekdays[7], (PickerChoice{"Saturday", 7}));
}

TEST(CalendarChoices, HolidayCountriesSortedAndKept) {
    using calendarChoices::toggledCountries;
    EXPECT_EQ(toggledCountries({"United Kingdom"}, "Germany", true),
              (QStringList{"Germany", "United Kingdom"}));
    EXPECT_EQ(toggledCountries({"Germany"}, "Germany", true), (QStringList{"Germany"}));
    EXPECT_EQ(toggledCountries({"Germany"}, "Germany", false), QStringList{});
    // A country whose file has gone stays with the others.
    EXPECT_EQ(toggledCountries({"Atlantis", "Germany"}, "France", true),
              (QStringList{"Atlantis", "France", "Germany"}));
}

struct CalendarTab : testing::Test, SettingsFixture {
    CalendarTab()
        : SettingsFixture([](AppModel::Options& options) {
              options.holidayFolder = options.fallbackFolder / "holidays";
              std::filesystem::create_directories(options.holidayFolder);
              for (const char* country : {"United Kingdom", "Germany"}) {
                  std::ofstream(options.holidayFolder / (std::string("Holidays (") + country + ").txt"))
                      << "subject,subject variations,startdate,rrule,emoji\n";
              }
          }) {
        preferences.remove(pref::holidayCountries);
    }
    CalendarSettings& view() {
        if (!view_) {
            view_ = std::make_unique<CalendarSettings>(context());
            view_->show();
            takeEffects();
        }
        return *view_;
    }
    template <class T> T* child(const QString& name) { return view().findChild<T*>(name); }

    std::unique_ptr<CalendarSettings> view_;
};

TEST_F(CalendarTab, EachKeyAsksForItsReloadOrRebuild) {
    view();
    struct Case {
        std::function<void()> change;
        std::vector<std::string> effects;
    };
    const Case cases[] = {
        {[&] { preferences.set(pref::firstWeekday, 2); }, {"reload"}},
        {[&] { preferences.set(pref::maxEventsPerCell, 4); }, {"reload"}},
        {[&] { preferences.set(pref::rollverCallsToToday, true); }, {"reload"}},
        {[&] { preferences.set(pref::showEmoji, false); }, {"rebuild"}},
        {[&] { preferences.set(pref::customEmoji, QStringLiteral("gym=🏋️")); }, {"rebuild"}},
        {[&] { preferences.set(pref::useCalendarIconsForCallMeetTask, true); }, {"rebuild"}},
        {[&] { preferences.set(pref::defaultDuration, 30); }, {}},
        {[&] { preferences.set(pref::startOfDay, 7); }, {}},
        {[&] { preferences.set(pref::dayViewInterval, 15); }, {}},
        {[&] { preferences.set(pref::reportDuration, 12); }, {}},
        {[&] { preferences.set(pref::callDurationDefault, 30); }, {}},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(takeEffects(), c.effects);
    }
    // The tab's own control sets the same hook off.
    auto* perCell = child<QComboBox>(pref::maxEventsPerCell.key());
    EXPECT_EQ(perCell->currentText(), "4");
    emit perCell->activated(0);
    EXPECT_EQ(preferences.get(pref::maxEventsPerCell), 0);
    EXPECT_EQ(perCell->currentText(), "Fit to the cell");
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{"reload"}));
}

TEST_F(CalendarTab, CustomEmojiEditorFollowsTheEmojiSwitchAndKeepsItsText) {
    preferences.set(pref::customEmoji, QStringLiteral("gym=🏋️"));
    auto* editor = child<QPlainTextEdit>(pref::customEmoji.key());
    EXPECT_TRUE(editor->isVisible());
    child<QCheckBox>(pref::showEmoji.key())->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{"rebuild"}));
    child<QCheckBox>(pref::showEmoji.key())->click();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->toPlainText(), "gym=🏋️");
}

TEST_F(CalendarTab, ChoicesFromDataAndTheCurrentZoneWithoutStoringIt) {
    preferences.set(pref::activityTypes, QStringLiteral("Call\n\nMeeting\n"));
    EXPECT_EQ(labels(*child<QComboBox>(pref::defaultCategory.key())), QStringList{"None"});
    EXPECT_EQ(labels(*child<QComboBox>(pref::defaultActivity.key())),
              (QStringList{"None", "Call", "Meeting"}));
    store().upsertCategory("Work", "4A90D9", 0);
    store().upsertCategory("family", "D94A4A", 1);
    view().hide();
    view().show(); // drawn again: the categories are read again
    EXPECT_EQ(labels(*child<QComboBox>(pref::defaultCategory.key())),
              (QStringList{"None", "family", "Work"}));

    auto* zone = child<QComboBox>(pref::defaultTimeZone.key());
    const QString current = QString::fromStdString(Calendar::current().zoneId());
    QStringList zoneIds;
    for (int i = 0; i < zone->count(); ++i) {
        zoneIds << zone->itemData(i).toString();
    }
    EXPECT_EQ(zoneIds, (QStringList{"America/New_York", "Europe/Berlin", current}));
    // The city, its region and the offset of the day: New York has gone to summer time.
    EXPECT_EQ(zone->itemText(0), QString::fromUtf8("New York, America (UTC\u221204:00)"));
    EXPECT_EQ(zone->currentData().toString(), current);
    EXPECT_TRUE(zone->isEditable()); // typing narrows the list
    EXPECT_FALSE(preferences.isStored(pref::defaultTimeZone));
    emit zone->activated(1);
    EXPECT_EQ(preferences.get(pref::defaultTimeZone), "Europe/Berlin");

    // Stored names of no zone, category or activity type show as the defaults, never blank.
    preferences.set(pref::defaultTimeZone, QStringLiteral("Mars/Olympus"));
    preferences.set(pref::defaultCategory, QStringLiteral("Gone"));
    preferences.set(pref::defaultActivity, QStringLiteral("Juggling"));
    view().hide();
    view().show();
    EXPECT_EQ(zone->currentData().toString(), current);
    EXPECT_EQ(child<QComboBox>(pref::defaultCategory.key())->currentText(), "None");
    EXPECT_EQ(child<QComboBox>(pref::defaultActivity.key())->currentText(), "None");
}

TEST_F(CalendarTab, APastedPageOfTextIsHeldToWhatAnActivityTypeCanBe) {
    auto* editor = child<QPlainTextEdit>(pref::activityTypes.key());
    QString page; // 100 lines of 100 letters
    for (int line = 0; line < 100; ++line) {
        page += QString(100, QChar(u'a' + line % 26)) + QLatin1Char('\n');
    }
    editor->setPlainText(page);
    const QStringList types = preferences.activityTypes();
    ASSERT_EQ(types.size(), 50);
    for (const QString& type : types) {
        EXPECT_EQ(type.toUtf8().size(), 64); // what an event keeps of its type
    }
    EXPECT_EQ(editor->toPlainText(), preferences.get(pref::activityTypes));
    EXPECT_EQ(labels(*child<QComboBox>(pref::defaultActivity.key())).size(), 51); // "None" and the 50

    // Cut between characters, never inside one: 2-byte letters and 4-byte emoji.
    const struct {
        QString typed;
        QString kept;
    } cuts[] = {
        {QString(40, QChar(0xE9)), QString(32, QChar(0xE9))},
        {QStringLiteral("\U0001F600").repeated(20), QStringLiteral("\U0001F600").repeated(16)},
        {QStringLiteral("Call\nMeeting"), QStringLiteral("Call\nMeeting")},
    };
    for (const auto& cut : cuts) {
        editor->setPlainText(cut.typed);
        EXPECT_EQ(preferences.get(pref::activityTypes), cut.kept);
    }
    // A text stored by hand is held to the same bounds where it is read.
    preferences.set(pref::activityTypes, page);
    EXPECT_EQ(preferences.activityTypes().size(), 50);
}

TEST_F(CalendarTab, HolidayCountriesAreStoredSortedBeforeTheRebuild) {
    std::vector<QStringList> storedAtRebuild;
    auto ctx = context();
    const auto record = ctx.effects.scheduleRebuild;
    ctx.effects.scheduleRebuild = [&](bool now) {
        storedAtRebuild.push_back(preferences.get(pref::holidayCountries));
        record(now);
    };
    view_ = std::make_unique<CalendarSettings>(ctx);
    view_->show();
    child<QCheckBox>("United Kingdom")->click();
    child<QCheckBox>("Germany")->click();
    EXPECT_EQ(preferences.get(pref::holidayCountries), (QStringList{"Germany", "United Kingdom"}));
    EXPECT_EQ(storedAtRebuild, (std::vector<QStringList>{{"United Kingdom"}, {"Germany", "United Kingdom"}}));
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{"rebuild", "rebuild"}));
    child<QCheckBox>("United Kingdom")->click();
    child<QCheckBox>("Germany")->click();
    EXPECT_TRUE(preferences.isStored(pref::holidayCountries));
    EXPECT_EQ(preferences.get(pref::holidayCountries), QStringList{});
}

TEST_F(CalendarTab, AfterAResetTheTogglesShowTheCountryTheDisplayUses) {
    child<QCheckBox>("United Kingdom")->click();
    child<QCheckBox>("Germany")->click();
    advancedActions::resetSettings(context());
    // As at a first start: the region's one country, which the rebuild after the reset reads.
    const QStringList stored = preferences.get(pref::holidayCountries);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(holidayChoice::shown(preferences), std::vector<std::string>{stored.front().toStdString()});
    EXPECT_EQ(view().countries(), stored);
    for (const char* country : {"United Kingdom", "Germany"}) {
        EXPECT_EQ(child<QCheckBox>(country)->isChecked(), stored.contains(country)) << country;
    }
    // The toggles still work from there.
    const QString other = stored.contains("Germany") ? "United Kingdom" : "Germany";
    child<QCheckBox>(other)->click();
    EXPECT_EQ(preferences.get(pref::holidayCountries).size(), 2);
}

TEST_F(CalendarTab, PurgeReportsItsCountAndAlwaysAsksForARebuild) {
    // The store purges against the system clock (not the model's), in the display zone.
    const auto ago = [&](int months) {
        return model->services().zone().addMonths(currentInstant(), -months);
    };
    CalendarEvent old("Old one-off", ago(25), ago(25) + std::chrono::hours(1), false);
    const auto oldId = store().save(old).autoid;
    CalendarEvent repeating("Old series", ago(25), ago(25) + std::chrono::hours(1), false);
    repeating.rrule = "FREQ=WEEKLY;COUNT=2";
    store().save(repeating);
    CalendarEvent synced("Old synced", ago(25), ago(25) + std::chrono::hours(1), false);
    synced.sourceId = "google-1";
    store().save(synced);

    auto* months = child<QSpinBox>("purgeMonths");
    EXPECT_EQ(months->value(), 24);
    months->stepBy(1);
    months->stepBy(1);
    EXPECT_EQ(months->value(), 30);
    months->setValue(27);
    // The model's purge asks for the rebuild itself, whether or not anything went.
    RebuildScheduler& rebuilds = model->services().rebuildScheduler();
    const auto rebuildsAfterDebounce = [&] {
        scheduler->advance(std::chrono::seconds(1));
        rebuilds.waitIdle();
        return rebuilds.rebuildsRun();
    };
    const auto rebuildsBefore = rebuildsAfterDebounce();
    child<QPushButton>("purge")->click();
    EXPECT_EQ(desktop->notices.back(), (QStringList{"Purged", "0 old events were removed."}));
    EXPECT_EQ(rebuildsAfterDebounce(), rebuildsBefore + 1);

    months->setValue(24);
    child<QPushButton>("purge")->click();
    EXPECT_EQ(desktop->notices.back(), (QStringList{"Purged", "1 old events were removed."}));
    EXPECT_EQ(store().event(*oldId), std::nullopt);
    EXPECT_EQ(store().eventCount(), 2);
    EXPECT_EQ(rebuildsAfterDebounce(), rebuildsBefore + 2);

    months->setValue(3);
    months->stepBy(-1);
    EXPECT_EQ(months->value(), 3);
    months->setValue(120);
    months->stepBy(1);
    EXPECT_EQ(months->value(), 120);

    child<QPushButton>("rebuild")->click();
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{"rebuild now"}));
}

} // namespace
} // namespace harbinet::test
