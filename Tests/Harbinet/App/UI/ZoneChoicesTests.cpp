// Guards how the zone pickers show a zone: its city, its region and its offset at a moment
// (with a real minus sign and half hours), and a picker that narrows to what was typed.
#include "App/UI/ZoneChoices.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

TEST(ZoneChoices, LabelsNameTheCityTheRegionAndTheOffsetThen) {
    const Instant january = DayKey::from(2024, 1, 15).noonUTC();
    const Instant july = DayKey::from(2024, 7, 15).noonUTC();
    struct Case {
        const char* zone;
        Instant at;
        const char* label;
    };
    const Case cases[] = {
        {.zone = "America/New_York", .at = january, .label = "New York, America (UTC\u221205:00)"},
        {.zone = "America/New_York", .at = july, .label = "New York, America (UTC\u221204:00)"},
        {.zone = "Asia/Kolkata", .at = july, .label = "Kolkata, Asia (UTC+05:30)"},
        {.zone = "America/Argentina/Buenos_Aires", .at = july,
         .label = "Buenos Aires, America/Argentina (UTC\u221203:00)"},
        {.zone = "Europe/London", .at = january, .label = "London, Europe (UTC)"},
        {.zone = "UTC", .at = july, .label = "UTC"},
        {.zone = "Etc/UTC", .at = july, .label = "UTC"},
        {.zone = "Etc/GMT+6", .at = july, .label = "UTC\u221206:00"},
        {.zone = "Mars/Olympus", .at = july, .label = "Mars/Olympus"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zoneChoices::label(c.zone, c.at), QString::fromUtf8(c.label)) << c.zone;
    }
    EXPECT_EQ(zoneChoices::offsetText(-(9 * 3600 + 30 * 60)), QString::fromUtf8("UTC\u221209:30"));
    EXPECT_EQ(zoneChoices::offsetText(13 * 3600 + 45 * 60), "UTC+13:45");
}

TEST(ZoneChoices, APickerNarrowsToWhatWasTyped) {
    QComboBox combo;
    for (const char* zone : {"America/New_York", "Europe/Berlin", "Asia/Tokyo"}) {
        combo.addItem(zoneChoices::label(zone, DayKey::from(2024, 1, 15).noonUTC()), QString::fromLatin1(zone));
    }
    combo.setCurrentIndex(1);
    zoneChoices::makeFilterable(combo);
    ASSERT_TRUE(combo.isEditable());
    EXPECT_EQ(combo.insertPolicy(), QComboBox::NoInsert);
    QCompleter* completer = combo.completer();
    completer->setCompletionPrefix(QStringLiteral("york"));
    EXPECT_EQ(completer->completionCount(), 1);
    EXPECT_TRUE(completer->currentCompletion().startsWith(QStringLiteral("New York")));
    completer->setCompletionPrefix(QStringLiteral("EUROPE"));
    EXPECT_EQ(completer->completionCount(), 1); // in any case, anywhere in the text

    // Text that names no entry goes back to the chosen one when the field is left.
    combo.lineEdit()->setText(QStringLiteral("nowhere"));
    emit combo.lineEdit()->editingFinished();
    EXPECT_EQ(combo.currentText(), combo.itemText(1));
    EXPECT_EQ(combo.count(), 3);
}

} // namespace
} // namespace harbinet::test
