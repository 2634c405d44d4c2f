// The locale of the application's date and time texts (see DisplayLocale.h).
#include "App/UI/DisplayLocale.h"

namespace harbinet::displayLocale {

QLocale forSystem(const QLocale& system) {
    if (system.language() != QLocale::C) {
        return system;
    }
    // English names, "HH:mm" short times, weeks from Monday as in the C locale.
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

void install() {
    QLocale::setDefault(forSystem(QLocale::system()));
}

} // namespace harbinet::displayLocale
