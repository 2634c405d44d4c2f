// A text wrapped at word boundaries into a few lines of a width. See WrappedText.h.
#include "Features/Day/WrappedText.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

namespace harbinet::wrappedText {

QStringList lines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList result;
    if (text.isEmpty() || maxLines < 1) {
        return result;
    }
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (result.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // The last line shown takes all the text left, so what does not fit ends in an ellipsis.
        const bool last = result.size() == maxLines - 1;
        const QString part =
            last ? text.mid(line.textStart()) : text.mid(line.textStart(), line.textLength());
        result << metrics.elidedText(part.trimmed(), Qt::ElideRight, width);
    }
    layout.endLayout();
    return result;
}

} // namespace harbinet::wrappedText
