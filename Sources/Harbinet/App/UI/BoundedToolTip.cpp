// Tooltips of outside text kept to a few lines (see BoundedToolTip.h).
#include "App/UI/BoundedToolTip.h"

#include <QFontMetrics>
#include <QToolTip>

namespace harbinet {

QString boundedToolTip(const QString& plain) {
    if (plain.isEmpty()) {
        return {};
    }
    QString text = plain;
    if (text.size() > toolTipCharacterLimit) {
        int cut = toolTipCharacterLimit;
        // Never split a surrogate pair: half an emoji draws as a box.
        if (text.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        text = text.left(cut) + QStringLiteral("\u2026");
    }
    const QFontMetrics metrics(QToolTip::font());
    const int width = metrics.averageCharWidth() * toolTipWidthInCharacters;
    if (metrics.horizontalAdvance(text) <= width && !text.contains(u'\n')) {
        return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
    }
    // A table cell of a fixed width wraps the text inside it, instead of the tooltip growing
    // to the screen's width.
    return QStringLiteral("<table width='%1'><tr><td style='white-space:pre-wrap'>").arg(width) +
           text.toHtmlEscaped() + QStringLiteral("</td></tr></table>");
}

} // namespace harbinet
