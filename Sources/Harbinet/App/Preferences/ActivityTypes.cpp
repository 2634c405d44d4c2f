// The activity-type text. See ActivityTypes.h.
#include "App/Preferences/ActivityTypes.h"

#include "Records/TextLimits.h"

namespace harbinet::activityTypes {
namespace {

// The longest start of `line` whose UTF-8 form fits the bytes an event keeps.
QString cutLine(const QString& line) {
    QString kept;
    qsizetype bytes = 0;
    for (qsizetype at = 0; at < line.size();) {
        // A surrogate pair is one character: it is kept or cut whole.
        const qsizetype length = line.at(at).isHighSurrogate() && at + 1 < line.size() ? 2 : 1;
        const qsizetype size = line.mid(at, length).toUtf8().size();
        if (bytes + size > static_cast<qsizetype>(textLimits::activityTypeBytes)) {
            break;
        }
        kept += line.mid(at, length);
        bytes += size;
        at += length;
    }
    return kept;
}

} // namespace

QStringList fromText(const QString& text) {
    return bounded(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString bounded(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
    }
    for (QString& line : lines) {
        if (line.toUtf8().size() > static_cast<qsizetype>(textLimits::activityTypeBytes)) {
            line = cutLine(line);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace harbinet::activityTypes
