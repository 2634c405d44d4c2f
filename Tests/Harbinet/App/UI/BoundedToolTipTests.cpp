// Guards the tooltips of outside text: escaped, a short text as it is, a long line wrapped
// within a fixed width, a long text cut with an ellipsis after whole characters.
#include "App/UI/BoundedToolTip.h"

#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

TEST(BoundedToolTipTest, KeepsTooltipsToAFewLines) {
    struct Case {
        const char* name;
        QString plain;
        QString startsWith;
        QString endsWith;
    };
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
    QString manyThumbs;
    for (int n = 0; n < 400; ++n) {
        manyThumbs += thumbs;
    }
    const Case cases[] = {
        {"empty", QString(), QString(), QString()},
        {"short, escaped", QStringLiteral("<b>A & B</b>"),
         QStringLiteral("<p style='white-space:pre-wrap'>&lt;b&gt;A &amp; B&lt;/b&gt;"),
         QStringLiteral("</p>")},
        {"long line wraps in a fixed width", QString(250, QLatin1Char('x')), QStringLiteral("<table width='"),
         QString(250, QLatin1Char('x')) + QStringLiteral("</td></tr></table>")},
        {"very long text is cut", QString(5000, QLatin1Char('x')), QStringLiteral("<table width='"),
         QString(3, QLatin1Char('x')) + QStringLiteral("\u2026</td></tr></table>")},
        {"cut between whole characters", manyThumbs, QStringLiteral("<table width='"),
         thumbs + QStringLiteral("\u2026</td></tr></table>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tip = boundedToolTip(c.plain);
        EXPECT_TRUE(tip.startsWith(c.startsWith)) << tip.left(80).toStdString();
        EXPECT_TRUE(tip.endsWith(c.endsWith)) << tip.right(80).toStdString();
        EXPECT_LE(tip.size(), 4 * toolTipCharacterLimit + 100); // at most 4 code units a character
    }
}

} // namespace
} // namespace harbinet::test
