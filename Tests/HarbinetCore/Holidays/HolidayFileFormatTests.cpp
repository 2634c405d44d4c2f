// The holiday file format: header columns, quoting, line ends, dates, variations and match names.
#include "Holidays/HolidayLibrary.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace harbinet {
namespace {

using holidayLibrary::csvFields;
using holidayLibrary::parse;
using holidayLibrary::parseUSDate;
using Strings = std::vector<std::string>;

using Names = std::map<std::string, std::string>;

// Builds an expected definition from the columns a case cares about; the defaults stand for
// columns left out or empty. The day is written as year * 10000 + month * 100 + day, so 1/1/1
// becomes 10101. It need not exist in the calendar: one case expects 20240230.
HolidayDefinition def(std::string subject, std::int32_t day, std::string rrule = {}, Strings variations = {},
                      std::string emoji = {}, Names names = {}) {
    // The values go in by position. The rule and the emoji are both strings, so swapping them here
    // would still compile and spoil the expectations.
    return HolidayDefinition{std::move(subject),    DayKey{day},      std::move(rrule),
                             std::move(variations), std::move(emoji), std::move(names)};
}

// One whole file as text. The header is part of the text because several cases vary or omit it.
struct FileCase {
    // Printed on failure, since the generated test name holds only the index of the case.
    const char* what;
    std::string text;
    // In the order of the rows; a row that must be skipped simply has no entry.
    std::vector<HolidayDefinition> expected;
};

class HolidayFileTest : public testing::TestWithParam<FileCase> {};

// Whole vectors are compared, so a definition that is missing, extra or out of order fails as well
// as one with a wrong field.
TEST_P(HolidayFileTest, ParsesToTheExpectedDefinitions) {
    EXPECT_EQ(parse(GetParam().text), GetParam().expected) << GetParam().what;
}

// A std::string, so that cases can append literals with +. It ends with a line feed, so a row can
// follow directly. Cases about language columns write their own header.
const std::string header = "Subject,StartDate,RRule,Subject Variations,Emoji\n";

// Names carry the index, so a case inserted in the middle renames those after it. Columns are
// found by name first: in "x, subject,startdate,rrule" the second name keeps its space and fails
// to match, so the subject comes from position 0 ("King's Day") and "Wrong" is ignored, while the
// date is found by name at position 2. In the case about name columns, "a" and "b" sit at
// positions 3 and 4 but become neither variations nor emoji.
INSTANTIATE_TEST_SUITE_P(
    Format, HolidayFileTest,
    testing::Values(
        FileCase{"all five columns",
                 header + "New Year's Day,1/1/2024,FREQ=YEARLY,Neujahr;Jour de l'an,🎉\n",
                 {def("New Year's Day", 20240101, "FREQ=YEARLY", {"Neujahr", "Jour de l'an"}, "🎉")}},
        FileCase{"empty text", "", {}}, FileCase{"only blank lines", "\n\r\n\r\r\n", {}},
        FileCase{"header only", header, {}},
        FileCase{"no header: the first holiday is read as the header and lost",
                 "Christmas,12/25/2024,FREQ=YEARLY\nBoxing Day,12/26/2024,FREQ=YEARLY\n",
                 {def("Boxing Day", 20241226, "FREQ=YEARLY")}},
        FileCase{"byte-order mark before the header",
                 "\xEF\xBB\xBF"
                 "subject,startdate\nLabour Day,5/1/2025\n",
                 {def("Labour Day", 20250501)}},
        FileCase{"CR LF, lone CR, LF and empty lines mixed",
                 "Subject,StartDate\r\nA,1/2/2024\rB,1/3/2024\n\r\n\nC,1/4/2024\r\n\r",
                 {def("A", 20240102), def("B", 20240103), def("C", 20240104)}},
        FileCase{"header names in any letter case, columns in another order",
                 "EMOJI,rRule,STARTDATE,Subject\n🎄,FREQ=YEARLY,12/25/2024,Christmas\n",
                 {def("Christmas", 20241225, "FREQ=YEARLY", {}, "🎄")}},
        FileCase{"a header name with a space before it does not match; the fallback position is used",
                 "x, subject,startdate,rrule\nKing's Day,Wrong,4/27/2025,\n",
                 {def("King's Day", 20250427)}},
        FileCase{"the first of two columns with the same name counts",
                 "emoji,subject,startdate,rrule,emoji\n🅰,A,1/1/2025,,🅱\n",
                 {def("A", 20250101, "", {}, "🅰")}},
        FileCase{"missing trailing columns give an empty rule, no variations and no emoji",
                 header + "Whit Monday,5/25/2026\n",
                 {def("Whit Monday", 20260525)}},
        FileCase{"rows without a subject or without a valid date are skipped",
                 header + ",1/1/2024\n  \t,1/1/2024\nA\nB,13/1/2024\nC,1/1\nD,1/1/2024/5\nE,1/ 1/2024\nF,x\n"
                          "G,2/30/2024,\nH,1//1/2024\n",
                 {def("G", 20240230), def("H", 20240101)}},
        FileCase{"quoted fields keep commas; doubled quotes inside give one quote; fields are trimmed",
                 header + "\"Day of Peace, Unity\",\t6/1/2025 ,\"FREQ=YEARLY;BYMONTH=6;BYDAY=1MO,2MO\","
                          "\"The \"\"Big\"\" Day\" ; ;,\n",
                 {def("Day of Peace, Unity", 20250601, "FREQ=YEARLY;BYMONTH=6;BYDAY=1MO,2MO",
                      {"The \"Big\" Day"})}},
        FileCase{"variations split at semicolons, blank pieces dropped",
                 header + "Christmas,12/25/2024,FREQ=YEARLY,Xmas; ;Christmas Day;\n",
                 {def("Christmas", 20241225, "FREQ=YEARLY", {"Xmas", "Christmas Day"})}},
        FileCase{"the same holiday twice in one file is kept twice (duplicates go only in expansion)",
                 header + "A,1/1/2025\nA,1/1/2025\n",
                 {def("A", 20250101), def("A", 20250101)}},
        FileCase{
            "\"Subject (<code>)\" columns give the names by language; an empty field gives none",
            "Subject,StartDate,RRule,Subject Variations,Emoji,Subject (de),Subject (FR)\n"
            "New Year's Day,1/1/2024,FREQ=YEARLY,Neujahr,🎉,Neujahr,Nouvel An\n"
            "St. Stephen's Day,12/26/2024,FREQ=YEARLY,Stephanstag,,Stephanstag, \t\n"
            "Whit Monday,5/20/2024,,,,Pfingstmontag\n",
            {def("New Year's Day", 20240101, "FREQ=YEARLY", {"Neujahr"}, "🎉",
                 {{"de", "Neujahr"}, {"fr", "Nouvel An"}}),
             def("St. Stephen's Day", 20241226, "FREQ=YEARLY", {"Stephanstag"}, "", {{"de", "Stephanstag"}}),
             def("Whit Monday", 20240520, "", {}, "", {{"de", "Pfingstmontag"}})}},
        FileCase{"a name column needs a code of two or three letters; the first column of a code counts",
                 "Subject,StartDate,RRule,Subject (d),Subject (deu1),Subject (),Subject(de),Subject (d-e),"
                 "Subject (de),Subject (DE), Subject (nl)\n"
                 "Neujahr,1/1/2024,,a,b,c,d,e,Neujahr,Neujahrstag,Nieuwjaar\n",
                 {def("Neujahr", 20240101, "", {}, "", {{"de", "Neujahr"}})}},
        FileCase{"rows dated outside the years 1...9999 are skipped",
                 header + "A,1/1/0\nB,1/1/10000\nC,1/1/99999\nD,12/31/9999,FREQ=YEARLY\nE,1/1/1\nF,1/1/-5\n",
                 {def("D", 99991231, "FREQ=YEARLY"), def("E", 10101)}}),
    [](const testing::TestParamInfo<FileCase>& info) { return "case" + std::to_string(info.index); });

// Every occurrence of a holiday carries its name, its emoji and the normalised names of its
// variations: a 10 MB name or 100,000 variations once took gigabytes. Texts are cut on the way
// in, on whole characters.
TEST(HolidayFileTest, TextsAreCutToTheHolidayLimits) {
    // These two single bytes shift the three-byte characters: 2 + 84 * 3 = 254, which leaves two
    // bytes up to the limit of 256, too few for another character.
    std::string longName = "xx";
    // size() counts bytes, not characters; the loop ends at 10,000,001.
    while (longName.size() < 10'000'000) {
        longName += "€"; // three bytes: the 85th takes bytes 254...256
    }
    std::string manyVariations;
    for (int i = 0; i < 100'000; ++i) {
        // Each name is different, so the short list expected below can't come from dropping
        // duplicates. The last semicolon leaves a blank piece, which gives no variation.
        manyVariations += "Name " + std::to_string(i) + ";";
    }
    std::string longEmoji;
    for (int i = 0; i < 100; ++i) {
        longEmoji += "\U0001F44D"; // four bytes each
    }
    const std::string longVariation(1000, 'v');
    // The second row shows that an oversized row doesn't disturb the next one, and that limits
    // apply to each row anew.
    const auto got = parse(header + longName + ",1/1/2025,FREQ=YEARLY,\"" + manyVariations + "\"," +
                           longEmoji + "\n" + "Short,1/2/2025,," + longVariation + ";b,🎉\n");
    // Stops the test here if a row is missing, because the checks below index both entries.
    ASSERT_EQ(got.size(), 2u);

    // 256 bytes would end inside the 85th "€": it goes as a whole.
    EXPECT_EQ(got[0].subject, longName.substr(0, 254));
    // The first sixteen are kept and the rest dropped, hence "Name 0" to "Name 15".
    EXPECT_EQ(got[0].variations.size(), 16u);
    EXPECT_EQ(got[0].variations.front(), "Name 0");
    EXPECT_EQ(got[0].variations.back(), "Name 15");
    // 64 / 4 = 16 whole characters, so here the limit falls exactly between two of them.
    EXPECT_EQ(got[0].emoji, longEmoji.substr(0, 64));
    // Each variation is cut on its own: the long one shrinks to 256 bytes and the "b" after it
    // survives.
    EXPECT_EQ(got[1].variations, (Strings{longVariation.substr(0, 256), "b"}));
    EXPECT_EQ(got[1].emoji, "🎉");
}

// Takes one line without its line end. Each comma outside quotes starts a new field, so even an
// empty line gives one empty field and "a," gives two.
TEST(CsvFieldsTest, SplitsLikeTheFormatSays) {
    const std::vector<std::pair<std::string, Strings>> cases{
        {"", {""}},
        {"a,b", {"a", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"x\"a,b\"y,z", {"xa,by", "z"}},        // quotes may open and close inside a field
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}}, // "" inside quotes is one quote
        {"\"\"", {""}},                         // an empty quoted stretch
        {"a\"\"b", {"ab"}},                     // outside quotes "" opens and closes at once
        {"\"never closed, still one", {"never closed, still one"}},
        {"Škofja Loka,日本", {"Škofja Loka", "日本"}},
    };
    for (const auto& [line, fields] : cases) {
        EXPECT_EQ(csvFields(line), fields) << line;
    }
}

TEST(ParseUSDateTest, ReadsMonthDayYear) {
    // The text is split at slashes, and pieces that are empty or no number are dropped; exactly
    // three must remain, read as month, day and year. "1/x/1/2024" leaves 1, 1 and 2024, giving
    // 20240101. The year 214748 would still fit the key (2,147,480,101 is below the 32-bit
    // maximum), so it takes the range check to reject it.
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases{
        {"12/25/2024", 20241225},
        {"01/02/2024", 20240102},
        {"1//1/2024", 20240101},   // empty pieces dropped
        {"2/30/2024", 20240230},   // the day is checked against 31 only
        {"+1/+1/+2024", 20240101}, // a sign is part of a decimal integer
        {"13/1/2024", std::nullopt},
        {"0/1/2024", std::nullopt},
        {"1/32/2024", std::nullopt},
        {"1/0/2024", std::nullopt},
        {"1/1", std::nullopt},
        {"1/1/2024/5", std::nullopt},
        {"1/ 1/2024", std::nullopt}, // " 1" is no number, leaving two
        {"1/x/1/2024", 20240101},    // a piece that is no number is dropped
        {"2024-01-01", std::nullopt},
        {"", std::nullopt},
        {"12/31/9999", 99991231},
        {"1/1/1", 10101},
        {"1/1/10000", std::nullopt}, // years outside 1...9999
        {"1/1/0", std::nullopt},
        {"1/1/-1", std::nullopt},
        {"1/1/214748", std::nullopt},
        {"1/1/99999999999999999999", std::nullopt}, // the year overflows: no number, two remain
    };
    for (const auto& [text, expected] : cases) {
        const auto got = parseUSDate(text);
        // Presence is compared first and the values only when both exist, so a mismatch is
        // reported without reading an empty optional.
        EXPECT_EQ(got.has_value(), expected.has_value()) << text;
        if (got && expected) {
            EXPECT_EQ(got->value, *expected) << text;
        }
    }
}

TEST(NormalizeTest, KeepsLowerCaseLettersAndNumbersOnly) {
    // Composing has to come before filtering: a lone combining mark is neither a letter nor a
    // number, so otherwise "Marie" plus the mark would end as "marie" and not match "marië".
    // Spaces, punctuation, emoji and bytes that aren't UTF-8 vanish, while accents and other
    // scripts stay.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"New Year's Day", "newyearsday"},
        {"Tag der Deutschen Einheit", "tagderdeutscheneinheit"},
        {"  4th of July!! 🎆", "4thofjuly"},
        {"Mariä Empfängnis", "mariäempfängnis"},
        {"Marie\xCC\x88", "marië"}, // a decomposed ë composes first and is kept
        {"ÉPIPHANIE", "épiphanie"},
        {"春分の日", "春分の日"},
        {"Ⅻ ½", "ⅻ½"}, // numbers in the Unicode sense
        {"", ""},
        {"bad \xFF byte", "badbyte"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(HolidayInstance::normalize(name), expected) << name;
    }
}

} // namespace
} // namespace harbinet
