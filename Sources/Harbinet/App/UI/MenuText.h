// Outside text (category names, zone names, event subjects) as the title of a menu action or
// button: Qt takes "&" as the mark of a mnemonic and a tab as the start of a shortcut column,
// so every "&" is doubled and every tab becomes a space. GUI thread or any; no errors.
#pragma once

#include <QString>

namespace harbinet {

QString menuText(const QString& outside);

} // namespace harbinet
