// The activity-type choices offered for events, kept as one text with a type per line.
//
// The text is bounded: an event keeps at most `textLimits::activityTypeBytes` of its activity
// type, so a longer line could never be stored whole, and a pasted page of text must not turn
// into a list of choices taller and wider than the screen.
#pragma once

#include <QString>
#include <QStringList>

namespace harbinet::activityTypes {

// The most lines the text keeps.
inline constexpr qsizetype maxLines = 50;

// The non-empty lines of `text`, in order and untrimmed, within the bounds of `bounded`.
QStringList fromText(const QString& text);

// `text` with every line cut to the bytes an event keeps (never inside a character) and
// without the lines after the first `maxLines`; a text within the bounds comes back as it is.
QString bounded(const QString& text);

} // namespace harbinet::activityTypes
