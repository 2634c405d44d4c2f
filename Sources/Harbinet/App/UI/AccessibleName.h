// Renaming a widget for the accessibility layer only when the name changes: setting a name
// notifies the layer even when it is the same, and a month step renames a few hundred widgets.
#pragma once

#include <QString>
#include <QWidget>

namespace harbinet {

inline void setAccessibleNameIfChanged(QWidget& widget, const QString& name) {
    if (name != widget.accessibleName()) {
        widget.setAccessibleName(name);
    }
}

} // namespace harbinet
