// Guards the preferences: the fifty registered defaults, stored values winning over them, the change signals,
// reset, and the derived values (theme, activity types, display zone, hot key).
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/PreferenceRanges.h"
#include "App/Preferences/Preferences.h"
#include "App/Preferences/RegisteredDefaults.h"
#include "Support/TempDir.h"

#include <QLocale>
#include <QSettings>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace harbinet {
namespace {

struct ExpectedDefault {
    const char* key;
    QVariant value;
};

// Written from the preferences table by hand, key spellings as stored.
const std::vector<ExpectedDefault>& expectedDefaults() {
    static const std::vector<ExpectedDefault> rows{
        {"Theme", QStringLiteral("darkTransparent")},
        {"KeepOnTop", 0},
        {"ShowOnAllSpaces", true},
        {"InactiveOpacity", -1.0},
        {"ShowSideMonths", false},
        {"Locked", false},
        {"CalendarShowing", true},
        {"DefaultDuration", 60},
        {"Use24Hour", false},
        {"FirstWeekday", 0},
        {"StartOfDay", 8},
        {"WeekNumbers", false},
        {"ShowStartTime", true},
        {"ShowEmoji", true},
        {"StrikeCompleted", true},
        {"DoubleClickToAdd", true},
        {"MaxEventsPerCell", 0},
        {"ShowHolidays", true},
        {"ShowPrivate", false},
        {"HoverDetails", true},
        {"AlarmSound", true},
        {"SnoozeMinutes", 5},
        {"AlarmWindowOnTop", true},
        {"FontScale", 1.0},
        {"DataSource", QStringLiteral("all")},
        {"ActivityTypes", QStringLiteral("Call\nMeeting\nTo-do\nPersonal\nVacation")},
        {"ShowWeeklyRecurring", true},
        {"TimeZoneShift", QString()},
        {"ShowCompleted", true},
        {"CustomEventDuration", 0},
        {"CustomEventDuration2", 0},
        {"DayViewInterval", 60},
        {"ShowStartTimeInDayView", true},
        {"ShowDurationInDayView", false},
        {"AlldayRows", 3},
        {"StackAlldayVertically", true},
        {"ShowMoreByDefault", false},
        {"MinimumEventDisplaySize", 15},
        {"MonthViewCategoryColorMode", 1},
        {"OpenViewOnSelection", false},
        {"CallsDefaultAsFree", false},
        {"CallDurationDefault", 15},
        {"RollverCallsToToday", false},
        {"UseCalendarIconsForCallMeetTask", false},
        {"ReportStartTime", 8},
        {"ReportDuration", 10},
        {"CalendarFormatDayView", 0},
        {"EditScreenFormat", 0},
        {"MaxEventsPerSlotDayView", 0},
        {"RequireShiftForDragDrop", false},
    };
    return rows;
}

class PreferencesTest : public ::testing::Test {
protected:
    QString file() const { return QString::fromStdString(dir_.file("prefs.conf")); }

    // What the file itself holds, read by a second, independent reader.
    QStringList keysOnDisk() const {
        QSettings disk(file(), QSettings::IniFormat);
        return disk.allKeys();
    }

    test::TempDir dir_;
};

TEST_F(PreferencesTest, RegistersExactlyTheFiftyDefaultsWithTheirTypes) {
    Preferences prefs(file());
    prefs.registerDefaults();

    std::set<std::string> expectedKeys;
    for (const auto& row : expectedDefaults()) {
        SCOPED_TRACE(row.key);
        expectedKeys.insert(row.key);
        const QVariant actual = prefs.value(QString::fromLatin1(row.key));
        EXPECT_EQ(actual.typeId(), row.value.typeId());
        EXPECT_EQ(actual, row.value);
    }
    std::set<std::string> registeredKeys;
    for (const auto& d : registeredDefaults::all()) {
        registeredKeys.insert(std::string(d.key));
    }
    EXPECT_EQ(registeredKeys, expectedKeys);
    EXPECT_EQ(expectedKeys.size(), 50u);
    EXPECT_EQ(registeredDefaults::find("RolloverCallsToToday"), nullptr);
}

// Until the user chooses, times take the locale's hour form (the tests run in US English).
TEST_F(PreferencesTest, TheHourFormDefaultsToTheLocales) {
    const QLocale before;
    for (const auto& [locale, use24Hour] : {std::pair{QLocale(QLocale::German, QLocale::Germany), true},
                                            std::pair{QLocale(QLocale::English, QLocale::UnitedStates), false},
                                            std::pair{QLocale(QLocale::English, QLocale::UnitedKingdom), true}}) {
        QLocale::setDefault(locale);
        Preferences prefs(file());
        prefs.registerDefaults();
        EXPECT_EQ(prefs.get(pref::use24Hour), use24Hour) << locale.name().toStdString();
        EXPECT_FALSE(prefs.isStored(pref::use24Hour));
        prefs.set(pref::use24Hour, !use24Hour);
        prefs.resetAll();
        EXPECT_EQ(prefs.get(pref::use24Hour), use24Hour) << locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

TEST_F(PreferencesTest, DefaultsAnswerOnlyAfterRegistrationAndAreNeverWritten) {
    Preferences prefs(file());
    EXPECT_FALSE(prefs.value(QStringLiteral("SnoozeMinutes")).isValid());

    prefs.registerDefaults();
    prefs.sync();
    EXPECT_EQ(prefs.get(pref::snoozeMinutes), 5);
    EXPECT_FALSE(prefs.isStored(pref::snoozeMinutes));
    EXPECT_TRUE(keysOnDisk().isEmpty());
}

TEST_F(PreferencesTest, StoredValueWinsAndRemovingItShowsTheDefaultAgain) {
    {
        Preferences prefs(file());
        prefs.registerDefaults();
        prefs.set(pref::snoozeMinutes, 10);
        prefs.set(pref::showHolidays, false);
        prefs.set(pref::fontScale, 1.25);
        prefs.set(pref::dataSource, QStringLiteral("local"));
        prefs.sync();
    }
    // A new process reads the values back from the file with their types.
    Preferences prefs(file());
    prefs.registerDefaults();
    EXPECT_EQ(prefs.get(pref::snoozeMinutes), 10);
    EXPECT_FALSE(prefs.get(pref::showHolidays));
    EXPECT_DOUBLE_EQ(prefs.get(pref::fontScale), 1.25);
    EXPECT_EQ(prefs.get(pref::dataSource), QStringLiteral("local"));

    prefs.remove(pref::showHolidays);
    EXPECT_TRUE(prefs.get(pref::showHolidays));
}

TEST_F(PreferencesTest, EveryRegisteredKeySignalsItsOwnChange) {
    Preferences prefs(file());
    prefs.registerDefaults();
    std::vector<QString> seen;
    QObject::connect(&prefs, &Preferences::changed, [&](const QString& key) { seen.push_back(key); });

    for (const auto& row : expectedDefaults()) {
        SCOPED_TRACE(row.key);
        seen.clear();
        QVariant different;
        switch (row.value.typeId()) {
        case QMetaType::Bool:
            different = !row.value.toBool();
            break;
        case QMetaType::Int:
        case QMetaType::Double: {
            // A number is read within its range: the first step away that still reads as another
            // value (a default at the top of its range moves down, a choice moves by one).
            const bool whole = row.value.typeId() == QMetaType::Int;
            for (const double step : whole ? std::vector{7.0, -7.0, 1.0, -1.0} : std::vector{0.5, -0.5}) {
                const QVariant moved = whole ? QVariant(row.value.toInt() + static_cast<int>(step))
                                             : QVariant(row.value.toDouble() + step);
                if (preferenceRanges::bounded(QString::fromLatin1(row.key), moved, row.value) != row.value) {
                    different = moved;
                    break;
                }
            }
            ASSERT_TRUE(different.isValid());
            break;
        }
        default:
            different = row.value.toString() + QStringLiteral("x");
            break;
        }
        prefs.setValue(QString::fromLatin1(row.key), different);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], QString::fromLatin1(row.key));

        // Writing the same value again changes nothing.
        prefs.setValue(QString::fromLatin1(row.key), different);
        EXPECT_EQ(seen.size(), 1u);
    }
}

TEST_F(PreferencesTest, TypedSignalsFollowTheirKeys) {
    Preferences prefs(file());
    prefs.registerDefaults();
    std::vector<Theme> themes;
    int zoneChanges = 0;
    int hotkeyChanges = 0;
    QObject::connect(&prefs, &Preferences::themeChanged, [&](Theme t) { themes.push_back(t); });
    QObject::connect(&prefs, &Preferences::timeZoneShiftChanged, [&] { ++zoneChanges; });
    QObject::connect(&prefs, &Preferences::hotkeyChanged, [&] { ++hotkeyChanges; });

    prefs.setTheme(Theme::highContrastDark);
    prefs.set(pref::timeZoneShift, QStringLiteral("Asia/Tokyo"));
    prefs.set(pref::hotkeyCode, 0);
    prefs.set(pref::hotkeyModifiers, 512);
    prefs.set(pref::hotkeyEnabled, false);
    prefs.set(pref::snoozeMinutes, 9);

    EXPECT_EQ(themes, std::vector<Theme>{Theme::highContrastDark});
    EXPECT_EQ(zoneChanges, 1);
    EXPECT_EQ(hotkeyChanges, 3);
}

TEST_F(PreferencesTest, ResetAllRemovesStoredValuesAndSignalsWhatChanged) {
    Preferences prefs(file());
    prefs.registerDefaults();
    prefs.set(pref::theme, QStringLiteral("light"));
    // Not a dictionary: the reset removes it all the same.
    prefs.setValue(QStringLiteral("PanelFrames"), QStringLiteral("frame"));
    prefs.set(pref::hotkeyCode, 12);
    prefs.sync();

    std::set<QString> seen;
    QObject::connect(&prefs, &Preferences::changed, [&](const QString& key) { seen.insert(key); });
    prefs.resetAll();

    EXPECT_EQ(seen, (std::set<QString>{QStringLiteral("Theme"), QStringLiteral("PanelFrames"),
                                       QStringLiteral("HotkeyCode")}));
    EXPECT_TRUE(keysOnDisk().isEmpty());
    for (const auto& row : expectedDefaults()) {
        EXPECT_EQ(prefs.value(QString::fromLatin1(row.key)), row.value) << row.key;
    }
    EXPECT_EQ(prefs.hotkeyCode(), 37u);
}

TEST_F(PreferencesTest, ThemeFallsBackToDarkTransparent) {
    struct Case {
        const char* stored; // nullptr = absent
        Theme expected;
    };
    const Case cases[] = {
        {nullptr, Theme::darkTransparent},
        {"sepia", Theme::darkTransparent},
        {"", Theme::darkTransparent},
        {"Dark", Theme::darkTransparent},
        {"dark", Theme::dark},
        {"highContrastLight", Theme::highContrastLight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        Preferences prefs(file()); // nothing registered: absent means absent
        prefs.remove(pref::theme);
        if (c.stored) {
            prefs.set(pref::theme, QString::fromUtf8(c.stored));
        }
        EXPECT_EQ(prefs.theme(), c.expected);
    }
}

TEST_F(PreferencesTest, ActivityTypesDropEmptyLinesButKeepBlanks) {
    Preferences prefs(file());
    prefs.registerDefaults();
    EXPECT_EQ(prefs.activityTypes(), (QStringList{"Call", "Meeting", "To-do", "Personal", "Vacation"}));

    prefs.set(pref::activityTypes, QStringLiteral("Call\n\nMeeting\n"));
    EXPECT_EQ(prefs.activityTypes(), (QStringList{"Call", "Meeting"}));

    prefs.set(pref::activityTypes, QStringLiteral(" Call \n"));
    EXPECT_EQ(prefs.activityTypes(), (QStringList{" Call "}));
}

TEST_F(PreferencesTest, ShiftZoneNamesAZoneOrNone) {
    Preferences prefs(file());
    prefs.registerDefaults();
    EXPECT_FALSE(prefs.shiftZone().has_value());
    EXPECT_EQ(prefs.displayZone(), Calendar::current());

    prefs.set(pref::timeZoneShift, QStringLiteral("Asia/Tokyo"));
    ASSERT_TRUE(prefs.shiftZone().has_value());
    EXPECT_EQ(prefs.shiftZone()->zoneId(), "Asia/Tokyo");
    EXPECT_EQ(prefs.displayZone().zoneId(), "Asia/Tokyo");

    prefs.set(pref::timeZoneShift, QStringLiteral("Mars/Base"));
    EXPECT_FALSE(prefs.shiftZone().has_value());
    EXPECT_EQ(prefs.displayZone(), Calendar::current());
}

TEST_F(PreferencesTest, HotKeyValuesDistinguishAbsentFromZero) {
    struct Case {
        const char* name;
        QVariant code;      // invalid = absent
        QVariant modifiers; // invalid = absent
        std::uint32_t expectedCode;
        std::uint32_t expectedModifiers;
    };
    const Case cases[] = {
        {"absent", {}, {}, 37, 6400},
        {"code 0 is the A key", 0, {}, 0, 6400},
        {"modifiers 0 read as the default", 12, 0, 12, 6400},
        {"shift only", 49, 512, 49, 512},
        {"negative code reads as absent", -1, {}, 37, 6400},
        {"code beyond 32 bits reads as absent", qlonglong(1) << 32, {}, 37, 6400},
        {"text reads as absent", QStringLiteral("L"), QStringLiteral("ctrl"), 37, 6400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Preferences writer(file());
            writer.resetAll();
            if (c.code.isValid()) {
                writer.setValue(QStringLiteral("HotkeyCode"), c.code);
            }
            if (c.modifiers.isValid()) {
                writer.setValue(QStringLiteral("HotkeyModifiers"), c.modifiers);
            }
            EXPECT_EQ(writer.hotkeyCode(), c.expectedCode);
            EXPECT_EQ(writer.hotkeyModifiers(), c.expectedModifiers);
        }
        Preferences reader(file()); // as read back from the file
        EXPECT_EQ(reader.hotkeyCode(), c.expectedCode);
        EXPECT_EQ(reader.hotkeyModifiers(), c.expectedModifiers);
    }
}

TEST_F(PreferencesTest, NumbersAreReadWithinTheirRange) {
    // The file is the user's: a hand edit or an older build may leave any value in it.
    struct Case {
        const char* name;
        const char* key;
        QVariant stored;
        double read;
    };
    const Case cases[] = {
        {"text size far too large", "FontScale", 99.0, 1.5},
        {"text size zero", "FontScale", 0.0, 0.8},
        {"text size in range", "FontScale", 1.25, 1.25},
        {"text size not a number", "FontScale", QStringLiteral("nan"), 1.0},
        {"opacity below the theme's own", "InactiveOpacity", -7.0, -1.0},
        {"snooze of none", "SnoozeMinutes", 0, 1},
        {"snooze of a day", "SnoozeMinutes", 1440, 60},
        {"snooze in range but no choice", "SnoozeMinutes", 7, 7},
        {"negative events per cell", "MaxEventsPerCell", -3, 0},
        {"window level of no kind reads as the normal level", "KeepOnTop", 9, 0},
        {"weekday of no kind reads as the system's", "FirstWeekday", 9, 0},
        {"hour past midnight", "StartOfDay", 24, 23},
        {"rows not a number read as the default", "AlldayRows", QStringLiteral("many"), 3},
        {"a whole number from a decimal text", "DayViewInterval", QStringLiteral("30.4"), 30},
    };
    const auto readBack = [](const Preferences& prefs, const char* key) -> double {
        if (QLatin1String(key) == QLatin1String("FontScale")) {
            return prefs.get(pref::fontScale);
        }
        if (QLatin1String(key) == QLatin1String("InactiveOpacity")) {
            return prefs.get(pref::inactiveOpacity);
        }
        for (const auto* intKey :
             {&pref::snoozeMinutes, &pref::maxEventsPerCell, &pref::keepOnTop, &pref::firstWeekday,
              &pref::startOfDay, &pref::alldayRows, &pref::dayViewInterval}) {
            if (QLatin1String(key) == QLatin1String(intKey->name)) {
                return prefs.get(*intKey);
            }
        }
        ADD_FAILURE() << "no typed key " << key;
        return 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Preferences writer(file());
            writer.resetAll();
            writer.setValue(QString::fromLatin1(c.key), c.stored);
            writer.sync();
        }
        Preferences reader(file()); // as read back from the file
        reader.registerDefaults();
        EXPECT_DOUBLE_EQ(readBack(reader, c.key), c.read);
        // Reading never rewrites what the user stored.
        EXPECT_EQ(QSettings(file(), QSettings::IniFormat).value(QString::fromLatin1(c.key)).toString(),
                  c.stored.toString());
    }
}

TEST_F(PreferencesTest, HotKeyIsOffOnlyWhenStoredAsFalse) {
    struct Case {
        const char* name;
        QVariant stored;
        bool expected;
    };
    const Case cases[] = {
        {"absent", {}, true},
        {"false", false, false},
        {"true", true, true},
        {"a text counts as on", QStringLiteral("off"), true},
        {"a number counts as on", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Preferences writer(file());
            writer.resetAll();
            if (c.stored.isValid()) {
                writer.setValue(QStringLiteral("HotkeyEnabled"), c.stored);
            }
            EXPECT_EQ(writer.hotkeyEnabled(), c.expected);
        }
        Preferences reader(file());
        EXPECT_EQ(reader.hotkeyEnabled(), c.expected);
    }
}

TEST_F(PreferencesTest, BytesAndListsSurviveTheFile) {
    const QByteArray json = QByteArrayLiteral("{\"latest\":\"1.2\"}\n\x00\xff");
    {
        Preferences prefs(file());
        prefs.set(pref::updateCheckState, json);
        prefs.set(pref::holidayCountries, QStringList{QStringLiteral("Germany")});
        prefs.set(pref::categoryFilter, QStringList{QStringLiteral("Work"), QStringLiteral("Home, garden")});
        prefs.sync();
    }
    Preferences prefs(file());
    EXPECT_EQ(prefs.get(pref::updateCheckState), json);
    EXPECT_EQ(prefs.get(pref::holidayCountries), QStringList{QStringLiteral("Germany")});
    EXPECT_EQ(prefs.get(pref::categoryFilter),
              (QStringList{QStringLiteral("Work"), QStringLiteral("Home, garden")}));
    EXPECT_TRUE(prefs.get(pref::defaultCategory).isEmpty());
}

// The typed keys read and write the stored spellings, and tell an absent value apart.
TEST_F(PreferencesTest, TypedKeysUseTheStoredSpellingsAndTellAbsentApart) {
    {
        QSettings writer(file(), QSettings::IniFormat);
        writer.setValue(QStringLiteral("RollverCallsToToday"), true);
        writer.setValue(QStringLiteral("DefaultTimeZone"), QStringLiteral("Asia/Tokyo"));
        writer.setValue(QStringLiteral("HolidayCountries"), QStringLiteral("Germany")); // one element as text
    }
    Preferences prefs(file());
    prefs.registerDefaults();
    EXPECT_TRUE(prefs.get(pref::rollverCallsToToday));
    EXPECT_EQ(prefs.find(pref::defaultTimeZone), QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(prefs.get(pref::holidayCountries), QStringList{QStringLiteral("Germany")});

    // Without a stored value: a registered key finds its default, an unregistered one nothing.
    EXPECT_EQ(prefs.find(pref::dataSource), QStringLiteral("all"));
    EXPECT_EQ(prefs.find(pref::defaultSourceForNew), std::nullopt);
    EXPECT_EQ(prefs.get(pref::defaultSourceForNew), QString());
    EXPECT_FALSE(prefs.get(pref::welcomeShown));

    prefs.set(pref::defaultSourceForNew, "local");
    prefs.toggle(pref::showPrivate);
    prefs.sync();
    QSettings reader(file(), QSettings::IniFormat);
    EXPECT_EQ(reader.value(QStringLiteral("DefaultSourceForNew")).toString(), QStringLiteral("local"));
    EXPECT_EQ(reader.value(QStringLiteral("ShowPrivate")).toBool(), true);
    prefs.remove(pref::defaultSourceForNew);
    EXPECT_FALSE(prefs.isStored(pref::defaultSourceForNew));
}

} // namespace
} // namespace harbinet
