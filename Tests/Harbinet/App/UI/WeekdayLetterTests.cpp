// Guards the one-letter weekday names of the mini months and the editor's toggles: a letter in
// every locale, also where the locale's narrow names are digits.
#include "App/UI/WeekdayLetter.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(WeekdayLetter, IsALetterOfTheDayInEveryLocale) {
    struct Case {
        QLocale locale;
        int qtDay;
        QString letter;
    };
    for (const Case& c :
         {Case{.locale = QLocale::c(), .qtDay = 1, .letter = "M"},
          Case{.locale = QLocale::c(), .qtDay = 7, .letter = "S"},
          Case{.locale = QLocale(QLocale::English, QLocale::UnitedStates), .qtDay = 4, .letter = "T"},
          Case{.locale = QLocale(QLocale::German, QLocale::Germany), .qtDay = 3, .letter = "M"}}) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(weekdayLetter(c.locale, c.qtDay), c.letter);
    }
}

} // namespace
} // namespace harbinet
