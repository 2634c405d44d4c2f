// The activity-type choices offered for events, kept as one text with a type per line.
#pragma once

#include <QString>
#include <QStringList>

namespace harbinet::activityTypes {

// The non-empty lines of `text`, in order and untrimmed.
QStringList fromText(const QString& text);

} // namespace harbinet::activityTypes
