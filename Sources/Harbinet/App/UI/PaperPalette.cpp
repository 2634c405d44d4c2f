// The look of a printed page whatever the desktop's theme: black on white.
#include "App/UI/PaperPalette.h"

#include <QColor>

namespace harbinet {

QPalette paperPalette() {
    QPalette palette{QColor(Qt::white)};
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    return palette;
}

} // namespace harbinet
