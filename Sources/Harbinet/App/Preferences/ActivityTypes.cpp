// The activity-type choices offered for events, kept as one text with a type per line.
#include "App/Preferences/ActivityTypes.h"

namespace harbinet::activityTypes {

QStringList fromText(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace harbinet::activityTypes
