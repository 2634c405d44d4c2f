// The desktop calendar: a frameless tool window with rounded corners and a tinted background
// that carries the month view.
//
// It stays above ordinary windows or just above the desktop ("KeepOnTop"), shows on every
// workspace ("ShowOnAllSpaces"), has no taskbar entry, can be locked in place ("Locked"), fades
// its background while it is not the active window, and remembers its frame for every set of
// attached screens ("PanelFrames"). The rules behind these live in panelLogic; this type
// applies them to the window. Keys that concern the calendar model are reported through
// `commandRequested`; the window manager handles the rest.
#pragma once

#include "App/Shell/PanelLogic.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace harbinet {

class Preferences;

class PinnedPanel final : public QWidget {
    Q_OBJECT

public:
    // Builds the panel at 850 x 900 and applies the settings. The panel is not shown.
    explicit PinnedPanel(Preferences& prefs, QWidget* parent = nullptr);
    ~PinnedPanel() override;

    PinnedPanel(const PinnedPanel&) = delete;
    PinnedPanel& operator=(const PinnedPanel&) = delete;

    // Theme, background, border, stacking level and workspaces from the preferences, then
    // `applyLock()` and `updateOpacity(false)`.
    void applySettings();
    // "Locked": fixed size and no moving, or the unlocked limits.
    void applyLock();
    // The background's opacity from the active state and the preferences; animated over
    // 0.15 s unless `animated` is false or the desktop asks for reduced motion.
    void updateOpacity(bool animated);

    // Stores the current frame under the current screen-set key, keeping the other entries.
    void saveFrame();
    // The remembered frame for the current screens when it is still on one of them, else the
    // default placement.
    void restoreFrame();
    // The default frame in the top-right corner of the screen under the mouse pointer.
    void firstPlacement();

    // The key of the screens attached now.
    static QString screenKey();

    // The view the panel carries (the month view); the panel takes ownership and deletes the
    // previous one.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    void setDisplayOptions(const panelLogic::DisplayOptions& options);

    // What the panel shows now, for its owner and its tests.
    bool isKey() const { return isKey_; }
    double backgroundOpacity() const { return backgroundOpacity_; }
    panelLogic::Background background() const { return background_; }
    panelLogic::StackLevel stackLevel() const { return level_; }
    bool isLocked() const { return !lock_.movable; }

signals:
    // The panel became (true) or stopped being (false) the active window.
    void keyStateChanged(bool isKey);
    // A key press asked for something beyond the panel itself.
    void commandRequested(harbinet::panelLogic::Command command);
    // The user moved or resized the panel.
    void frameChanged();
    // The panel and its content have been painted for the first time.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setFrame(const QRect& frame);
    Qt::Edges resizeEdgesAt(const QPoint& position) const;
    void setBackgroundOpacity(double opacity);

    Preferences& prefs_;
    QPointer<QWidget> content_;
    QVariantAnimation* fade_ = nullptr;
    panelLogic::DisplayOptions options_;
    panelLogic::Background background_;
    panelLogic::StackLevel level_ = panelLogic::StackLevel::Normal;
    panelLogic::LockState lock_;
    bool allWorkspaces_ = true;
    // Shown again after a change of flags: the workspaces and states are asked for once more
    // when the window manager has mapped the window, which erased them when it let it go.
    bool placeWhenMapped_ = false;
    // A move or resize the panel makes itself, where the window manager does not move it (a
    // desktop-type window): the press's global point, the frame then and the edges held.
    struct Drag {
        QPoint from;
        QRect frame;
        Qt::Edges edges;
    };
    std::optional<Drag> drag_;
    bool isKey_ = false;
    bool painted_ = false;
    bool settingFrame_ = false;
    double backgroundOpacity_ = 1.0;
};

} // namespace harbinet
