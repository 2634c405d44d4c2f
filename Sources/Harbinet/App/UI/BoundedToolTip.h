// Tooltips of text from outside (a subject, a note, a name), kept to a few lines.
//
// `toolTipMarkup` escapes the text (markup from another calendar shows as text), keeps its line
// breaks and wraps any line wider than a fixed width, so that a long line never stretches the
// tooltip across the screen. `boundedToolTip` also keeps at most `toolTipCharacterLimit`
// characters, the rest replaced by an ellipsis. Both give nothing for an empty text.
#pragma once

#include <QString>

namespace harbinet {

inline constexpr int toolTipCharacterLimit = 300;
// In average character widths of the tooltip font.
inline constexpr int toolTipWidthInCharacters = 60;

QString toolTipMarkup(const QString& plain);
QString boundedToolTip(const QString& plain);
// `text` cut to its first `count` user-perceived characters, with "…" when anything was cut.
QString elideGraphemes(const QString& text, int count);

} // namespace harbinet
