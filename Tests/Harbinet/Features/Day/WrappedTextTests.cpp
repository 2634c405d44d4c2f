// Guards the wrapped titles of the day's event blocks: words move to the next line whole, and a
// word wider than the block or text past the last line ends in an ellipsis instead of being cut
// off mid-word at the block's edge.
#include "Features/Day/WrappedText.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(WrappedTextTest, WordsWrapWholeAndWhatDoesNotFitEndsInAnEllipsis) {
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const QString ellipsis(QChar(0x2026));
    const auto width = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    // Room for "Budget" and a little more, not for "Budget meeting".
    const double narrow = width(QStringLiteral("Budget")) + width(QStringLiteral("m"));

    struct Case {
        const char* name;
        QString text;
        double width;
        int maxLines;
        QStringList expected; // where a line must end in an ellipsis: the text it starts, and the ellipsis
    };
    const Case cases[] = {
        {"fits on one line", QStringLiteral("Lunch"), narrow, 2, {QStringLiteral("Lunch")}},
        {"the second word wraps whole",
         QStringLiteral("Budget meeting"),
         narrow,
         2,
         {QStringLiteral("Budget"), QStringLiteral("meeting")}},
        {"a word wider than the line is elided",
         QStringLiteral("Anniversary dinner"),
         width(QStringLiteral("dinner")) + width(QStringLiteral("m")),
         2,
         {QStringLiteral("Anniversary") + ellipsis, QStringLiteral("dinner")}},
        {"text past the last line is elided",
         QStringLiteral("Budget meeting with the whole team"),
         narrow,
         2,
         {QStringLiteral("Budget"), QStringLiteral("meeting with the whole team") + ellipsis}},
        {"one line elides the rest",
         QStringLiteral("Budget meeting"),
         narrow,
         1,
         {QStringLiteral("Budget meeting") + ellipsis}},
        {"no text, no lines", QString(), narrow, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = wrappedText::lines(c.text, font, c.width, c.maxLines);
        ASSERT_EQ(lines.size(), c.expected.size()) << lines.join(QLatin1Char('|')).toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_LE(width(lines[i]), c.width + 0.01) << lines[i].toStdString();
            if (c.expected[i].endsWith(ellipsis)) {
                // Where exactly the ellipsis falls depends on the font's widths: the line is the
                // start of the text, cut short, and the ellipsis.
                EXPECT_TRUE(lines[i].endsWith(ellipsis)) << lines[i].toStdString();
                EXPECT_LT(lines[i].size(), c.expected[i].size()) << lines[i].toStdString();
                EXPECT_TRUE(c.expected[i].startsWith(lines[i].chopped(1))) << lines[i].toStdString();
            } else {
                EXPECT_EQ(lines[i], c.expected[i]);
            }
        }
    }
}

} // namespace
} // namespace harbinet
