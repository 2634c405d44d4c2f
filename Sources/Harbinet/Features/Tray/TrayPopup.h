// The small window the tray icon opens: a mini month of the shown month, the next three
// events, the choice of the data source the calendar shows, the sync status, and the commands
// (show or hide the calendar, sync now or cancel, settings, source settings, quit) plus the
// link to a newer build.
//
// It is a frameless popup that closes when the user clicks elsewhere. Everything it changes
// goes through the application's model and the window manager; its only state of its own is
// whether the desktop panel showed when it last opened.
#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace harbinet {

class MiniMonth;
class ModelServices;
class MonthModel;
class ShownMonth;
class SourceOperations;
class TrayIcon;
class UpdateController;
class WindowManager;

class TrayPopup final : public QFrame {
    Q_OBJECT

public:
    // The parts of the application model the popup reads and drives; all outlive it.
    struct Model {
        ModelServices& state;
        ShownMonth& month;
        SourceOperations& sources;
        UpdateController& updates;
        MonthModel& monthViews; // the model as the mini month sees it
    };

    TrayPopup(Model model, WindowManager& windows, QWidget* parent = nullptr);
    ~TrayPopup() override;

    // Opens the popup next to the tray icon's rectangle (global coordinates), or at the pointer
    // when the tray reports none (an empty rectangle), kept on the screen's available area.
    // Opening it while it shows closes it, as a second click on the icon does.
    void toggleAt(const QRect& trayGeometry);
    void openAt(const QRect& trayGeometry);
    // Makes a click on `icon` open or close this popup next to the icon.
    void attachTo(TrayIcon& icon);

    // "Quit"; the default asks the application to quit (QCoreApplication::quit).
    void setQuitAction(std::function<void()> quit);
    // The update link's action (check in or download the newer build).
    void setUpdateAction(std::function<void()> update);

    // Parts, for the shell and the tests.
    MiniMonth* miniMonth() const { return mini_; }
    QComboBox* sourcePicker() const { return picker_; }
    QPushButton* showHideButton() const { return showHide_; }
    QPushButton* syncButton() const { return sync_; }
    QPushButton* settingsButton() const { return settings_; }
    QPushButton* sourceSettingsButton() const { return sourceSettings_; }
    QPushButton* quitButton() const { return quit_; }
    QPushButton* updateButton() const { return update_; }
    QLabel* syncText() const { return syncText_; }
    QProgressBar* syncProgress() const { return syncProgress_; }
    // The symbol the sync row shows now.
    QString syncSymbol() const { return syncSymbol_; }
    // The next-event rows' titles and captions, in order ("Nothing coming up" alone when none).
    QStringList nextTexts() const;
    // Presses the next-event row `index`.
    void pressRow(int index);

    // Redraws every part from the model and the preferences.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The rows of the popup from top to bottom, each added to `layout` (in this order, which is
    // also the keyboard's tab order).
    void buildMiniMonth(QVBoxLayout& layout);
    void buildNextEvents(QVBoxLayout& layout);
    void buildSourcePicker(QVBoxLayout& layout);
    void buildSyncRow(QVBoxLayout& layout);
    void buildCommandRow(QVBoxLayout& layout);
    void buildLinkRow(QVBoxLayout& layout);
    void buildUpdateRow(QVBoxLayout& layout);
    void followModel();
    void rebuildNext();
    void refreshMonth();
    void refreshSources();
    void refreshSync();
    void refreshShowing();
    bool panelShowing() const;

    Model model_;
    WindowManager& windows_;
    std::function<void()> quitAction_;
    std::function<void()> updateAction_;
    bool showing_ = false;
    QString syncSymbol_;
    QStringList shownChoices_; // the picker's titles and values, to rebuild it only on a change
    QElapsedTimer sinceHidden_;

    MiniMonth* mini_ = nullptr;
    QVBoxLayout* next_ = nullptr;
    QComboBox* picker_ = nullptr;
    QLabel* syncIcon_ = nullptr;
    QLabel* syncText_ = nullptr;
    QProgressBar* syncProgress_ = nullptr;
    QPushButton* showHide_ = nullptr;
    QPushButton* sync_ = nullptr;
    QPushButton* settings_ = nullptr;
    QPushButton* sourceSettings_ = nullptr;
    QPushButton* quit_ = nullptr;
    QPushButton* update_ = nullptr;
};

} // namespace harbinet
