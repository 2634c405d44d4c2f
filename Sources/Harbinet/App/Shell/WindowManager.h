// The one owner of the application's windows: the desktop panel and the secondary windows
// (alarms, event editors, event cards, search, deleted events, settings, the day window).
//
// A secondary window is held under its window key; asking again for a key that has a window
// only brings that window forward. Closing a window drops it from the table and deletes it
// later (deleteLater), so a view may close its own window from inside its own click handler.
// The frame of each window is remembered under "HBT-" and its key up to the first colon; only
// one open window holds a name at a time, so a second editor opens centred and is not
// remembered.
//
// The content views belong to other parts of the application: each registers a factory for
// its kind of window. A window whose kind has no factory yet hosts an empty placeholder.
#pragma once

#include "App/Preferences/SettingsTab.h"
#include "App/Shell/PanelLogic.h"
#include "Records/CalendarEvent.h"
#include "Records/EventInstance.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace harbinet {

class PinnedPanel;
class Preferences;
class SecondaryWindow;
struct PrintPage;

enum class WindowKind { alarms, editor, eventCard, search, restoreDeleted, settings, day };

// What a content view is built from. Fields that do not concern a kind stay empty.
struct WindowContent {
    WindowKind kind = WindowKind::search;
    QString key;                                    // the window's key, so the view can close its window
    std::optional<CalendarEvent> event;             // editor, event card
    std::optional<Instant> instanceStart;           // editor, event card: the occurrence opened
    std::optional<DayKey> day;                      // day window
    std::optional<DayKey> returnTo;                 // editor, event card: the day window to reopen on closing
    SettingsTab settingsTab = SettingsTab::general; // settings: the tab to open on
    int rescheduleMinutes = 15;                     // alarms: the reschedule interval to start with
};

class WindowManager final : public QObject {
    Q_OBJECT

public:
    using ContentFactory = std::function<QWidget*(const WindowContent&)>;
    using EventLookup = std::function<std::optional<CalendarEvent>(std::int64_t eventId)>;

    explicit WindowManager(Preferences& prefs, QObject* parent = nullptr);
    ~WindowManager() override;

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // ---- Window keys -------------------------------------------------------------------------
    // The frame name of a key: "HBT-" and the key up to its first colon.
    static QString autosaveName(const QString& key);
    // "editor:<autoid>", or for an unsaved event "editor:-<milliseconds of now>".
    static QString editorKey(const CalendarEvent& event, Instant now);

    // ---- Wiring by the application -----------------------------------------------------------
    void setContentFactory(WindowKind kind, ContentFactory factory);
    // The content view the registered factory of `content.kind` builds, without a window (the
    // render and self-test pictures); null when no factory is registered. The caller owns it.
    QWidget* buildContent(const WindowContent& content) const;
    // Loads an event by id for `showEditor(instance)`; without it no instance opens.
    void setEventLookup(EventLookup lookup);
    // Plays the alarm sound; the default is the desktop's beep.
    void setAlarmSound(std::function<void()> play);
    // The clock behind new-event keys (tests fix it).
    void setClock(std::function<Instant()> now);

    // ---- State -------------------------------------------------------------------------------
    // The panel; null until the first `showCalendar()`, then kept.
    PinnedPanel* panel() const { return panel_; }
    // The open secondary window under `key`, or null.
    QWidget* window(const QString& key) const;
    QStringList windowKeys() const;
    // The tab a new settings window opens on: the last one asked for, at first the general tab.
    SettingsTab requestedSettingsTab() const { return requestedTab_; }

    // ---- Operations (main thread) ------------------------------------------------------------
    void showCalendar();
    void hideCalendar();
    // With `takeFocus` false (the alarm scheduler, when alarms come due), the window shows
    // without taking the keyboard from the window the user types in. Kept above other windows
    // ("AlarmWindowOnTop"), it steps down while a modal dialog blocks it, so it never covers
    // the dialog the application waits on.
    void showAlarms(bool takeFocus = true);
    // With `returnTo`, the editor (or card) opens the day window of that day again when it
    // closes, so a user who came from the day view is back there after Save or Cancel.
    void showEditor(const CalendarEvent& event, std::optional<Instant> instanceStart,
                    std::optional<DayKey> returnTo = std::nullopt);
    // The event card or the editor of the instance's event; nothing for a holiday or an event
    // that is gone.
    void showEditor(const EventInstance& instance, std::optional<DayKey> returnTo = std::nullopt);
    void showSearch();
    void showRestoreDeleted();
    void showSettings(std::optional<SettingsTab> tab = std::nullopt);
    // Replaces any open day window with one for `day`.
    void showDay(DayKey day);
    // Writes the frames of the open windows that hold their frame name (at quit).
    void saveWindowFrames();

    // ---- Printing (WindowManagerPrinting.cpp) ------------------------------------------------
    // Puts a print job on paper; printing registers it (the shell itself draws no pages).
    using Printer = std::function<void(const PrintPage&)>;
    void setPrinter(Printer printer);
    // The shown month on a landscape page; nothing happens before a printer is registered.
    void printMonth();
    // One day's timeline, the hours from "ReportStartTime" for "ReportDuration" hours.
    void printDay(DayKey day);

signals:
    // "CalendarShowing" was written by show/hideCalendar; views showing it redraw.
    void calendarShowingChanged(bool showing);
    // A settings window should switch to `tab` (also sent for a window just opened).
    void settingsTabSelected(harbinet::SettingsTab tab);
    // The panel became or stopped being the active window.
    void panelKeyStateChanged(bool isKey);
    // A panel key asked for something of the calendar model: today, the previous or next
    // month, a new event, printing the month.
    void panelCommand(harbinet::panelLogic::Command command);

private:
    struct Spec {
        WindowKind kind;
        QString key;
        QString title;
        QSize size;
        bool takeFocus = true;
    };
    // Opens a window per the recipe or brings the existing one forward; returns it and whether
    // it was made now.
    std::pair<SecondaryWindow*, bool> open(const Spec& spec, WindowContent content,
                                           const std::function<void(QWidget&)>& beforeShow = {});
    void forget(SecondaryWindow* window);
    void saveFrame(SecondaryWindow& window);
    void handlePanelCommand(panelLogic::Command command);
    // The alarms window above other windows steps down while a modal dialog blocks it.
    bool eventFilter(QObject* watched, QEvent* event) override;

    Preferences& prefs_;
    PinnedPanel* panel_ = nullptr;
    std::map<QString, QPointer<SecondaryWindow>> windows_;
    std::map<QString, QPointer<SecondaryWindow>> frameHolders_; // frame name -> the window saving it
    std::map<WindowKind, ContentFactory> factories_;
    EventLookup lookup_;
    std::function<void()> alarmSound_;
    std::function<Instant()> now_;
    SettingsTab requestedTab_ = SettingsTab::general;
    Printer printer_;
};

} // namespace harbinet
