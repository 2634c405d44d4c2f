// Tooltips of outside text kept to a few lines (see BoundedToolTip.h).
#include "App/UI/BoundedToolTip.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <algorithm>

namespace harbinet {

QString toolTipMarkup(const QString& plain) {
    if (plain.isEmpty()) {
        return {};
    }
    const QFontMetrics metrics(QToolTip::font());
    const int width = metrics.averageCharWidth() * toolTipWidthInCharacters;
    int widest = 0;
    for (const QString& line : plain.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    if (widest <= width) {
        return QStringLiteral("<p style='white-space:pre-wrap'>") + plain.toHtmlEscaped() +
               QStringLiteral("</p>");
    }
    // A table cell of a fixed width wraps the text inside it, instead of the tooltip growing
    // to the screen's width.
    return QStringLiteral("<table width='%1'><tr><td style='white-space:pre-wrap'>").arg(width) +
           plain.toHtmlEscaped() + QStringLiteral("</td></tr></table>");
}

QString elideGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || next >= text.size()) {
            return text;
        }
        position = next;
    }
    return text.left(position) + QStringLiteral("\u2026");
}

QString boundedToolTip(const QString& plain) {
    return toolTipMarkup(elideGraphemes(plain, toolTipCharacterLimit));
}

} // namespace harbinet
