// The desktop panel's rules that are not pixels: its stacking level, lock limits, background
// opacity, keys, and the memory of its frame per set of attached screens.
//
// The frame memory ("PanelFrames") maps a screen-set key to a frame text. Linux screen names
// contain "-" ("DP-1", "HDMI-A-1"), and the key joins the names with "-", so each name is
// percent-escaped first: "DP-1" alone and the pair "DP" + "1" must never share a key.
// Frame texts keep the "{{x, y}, {width, height}}" form in Qt's screen coordinates (origin at
// the top left of the virtual desktop).
//
// Everything here is a pure function of its arguments so the rules can be checked as tables.
#pragma once

#include "App/UI/Theme.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <Qt>
#include <optional>

namespace harbinet::panelLogic {

// Where the panel sits among the other windows ("KeepOnTop").
enum class StackLevel {
    Normal,      // any value but 1 and 2
    AboveOthers, // 1: stays on top of ordinary windows
    OnDesktop,   // 2: just above the desktop, below ordinary windows
};
StackLevel stackLevel(int keepOnTop);

// The default and the bounds of the panel's size while it is unlocked.
inline constexpr QSize initialSize{850, 900};
inline constexpr QSize unlockedMinimum{360, 320};
inline constexpr QSize unlockedMaximum{10000, 10000};

struct LockState {
    bool movable = true;   // may be dragged by its background
    bool resizable = true; // its edges resize it
    QSize minimum;
    QSize maximum;
    bool operator==(const LockState&) const = default;
};
// Locked: fixed at `current`, neither movable nor resizable. Unlocked: 360 x 320 up to
// 10000 x 10000.
LockState lockState(bool locked, QSize current);

// The background's opacity. A key panel is opaque; otherwise "InactiveOpacity" when it is 0 or
// more, else the theme's default, and never below 0.1 (NaN gives 0.1). No upper bound.
double backgroundOpacity(bool isKey, double inactiveOpacity, double themeDefault);

// The default inactive opacity of each theme, used while "InactiveOpacity" is negative.
double themeInactiveOpacity(Theme theme);

// The desktop's accessibility display options. Qt 6.4 cannot read them, so they are set by
// whoever knows them and are all off by default.
struct DisplayOptions {
    bool reduceTransparency = false;
    bool increaseContrast = false;
    bool reduceMotion = false;
    bool operator==(const DisplayOptions&) const = default;
};

// How the panel's background is painted: a tint over the desktop and a border.
struct Background {
    QColor tint;
    double borderWidth = 0.5;
    QColor border;
    bool operator==(const Background&) const = default;
};
// `solid` is the theme's plain background colour and `window` the desktop's window colour.
Background background(Theme theme, const QColor& solid, const QColor& window, const DisplayOptions& options);

// What a key press on the panel asks for.
enum class Command {
    None,           // not ours: the window's own handling
    Consume,        // Escape: swallowed, nothing happens
    Today,          // Home
    PreviousMonth,  // Left
    NextMonth,      // Right
    NewEvent,       // Ctrl+N
    Search,         // Ctrl+F
    PrintMonth,     // Ctrl+P
    RestoreDeleted, // Ctrl+R
    Settings,       // Ctrl+,
};
// Ctrl stands for the Command key; other modifiers held with it do not matter.
Command commandFor(int key, Qt::KeyboardModifiers modifiers);

// One screen name made safe to join with "-": "%" becomes "%25" and "-" becomes "%2D".
QString escapeScreenName(const QString& name);
// The key of a set of screens: the escaped non-empty names, sorted as text, joined by "-".
// The order the screens are listed in does not matter; no screens give the empty text.
QString screenKey(const QStringList& screenNames);

// "{{x, y}, {width, height}}".
QString frameText(const QRect& frame);
// Reads a frame text; none when it is not four numbers in that form.
std::optional<QRect> parseFrameText(const QString& text);

// The stored "PanelFrames" value as a map of texts; anything else (not a map, or a map with a
// value that is not text) reads as empty, so the next save starts afresh.
QMap<QString, QString> readFrames(const QVariant& stored);
QVariant framesValue(const QMap<QString, QString>& frames);

// The remembered frame to use, when it is stored, reads back, and lies at least partly on one
// of the screens' available areas; none means the default placement.
std::optional<QRect> restoreTarget(const std::optional<QString>& stored, const QList<QRect>& availableAreas);

// The default frame on a screen's available area: at most 850 x 900 and 10 points smaller than
// the area, in its top-right corner 5 points in from both edges.
QRect firstPlacement(const QRect& available);

} // namespace harbinet::panelLogic
