// The Window tab: the desktop panel's theme, window level, workspaces, opacity while not in
// use, side months and text size, and a button that puts the panel back at its first-use
// place.
//
// A change of the theme, the level, the workspaces or the opacity (from this tab or from any
// other writer of those keys) makes the open panel apply its settings at once; the views
// redraw from the preferences by themselves. The side months and the text size set nothing
// off: the month views read them.
#pragma once

#include "Features/Settings/SettingsContext.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QSlider;

namespace harbinet {

class WindowSettings final : public QWidget {
    Q_OBJECT

public:
    explicit WindowSettings(const SettingsContext& context, QWidget* parent = nullptr);

    // The theme's own inactive opacity for a stored theme name; 0.5 for a name of no theme.
    static double ownInactiveOpacity(const QString& themeName);
    // "Text size 100%": the scale times 100, cut toward zero.
    static QString textSizeLabel(double scale);
    // The slider positions: opacity 0.1–1.0 in hundredths, text size 0.8–1.5 in steps of 0.05.
    static int opacityPosition(double opacity);
    static int textSizePosition(double scale);
    static double textSizeAt(int position);

private:
    void refresh();

    SettingsContext context_;
    QCheckBox* themeOpacity_ = nullptr;
    QWidget* opacityLabel_ = nullptr;
    QSlider* opacity_ = nullptr;
    QLabel* textSize_ = nullptr;
    QSlider* textSizeSlider_ = nullptr;
};

} // namespace harbinet
