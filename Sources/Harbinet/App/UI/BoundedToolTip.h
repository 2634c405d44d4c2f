// The tooltip of a text from outside (a subject, a note, a name), kept to a few lines: at
// most `toolTipCharacterLimit` characters, the rest replaced by an ellipsis, wrapped at word
// boundaries inside a fixed width. Returns markup, with the text escaped; empty for an empty
// text.
#pragma once

#include <QString>

namespace harbinet {

inline constexpr int toolTipCharacterLimit = 300;
// In average character widths of the tooltip font.
inline constexpr int toolTipWidthInCharacters = 60;

QString boundedToolTip(const QString& plain);

} // namespace harbinet
