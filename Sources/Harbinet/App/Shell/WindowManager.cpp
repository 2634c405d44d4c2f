// The one owner of the application's windows: the desktop panel and the secondary windows (alarms,
// event editors, event cards, search, deleted events, settings, the day window).
#include "App/Shell/WindowManager.h"

#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/PinnedPanel.h"
#include "App/Shell/SecondaryWindow.h"

#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace harbinet {

namespace {

// Marks a window kept above the others ("AlarmWindowOnTop").
constexpr const char* keepsAboveProperty = "harbinetKeepsAbove";

void centre(QWidget& window) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace

WindowManager::WindowManager(Preferences& prefs, QObject* parent)
    : QObject(parent), prefs_(prefs), alarmSound_([] { QApplication::beep(); }),
      now_([] { return currentInstant(); }) {
    // The panel's Ctrl+P and the month toolbar's "Print Month…" both arrive as this command.
    connect(this, &WindowManager::panelCommand, this, [this](panelLogic::Command command) {
        if (command == panelLogic::Command::PrintMonth) {
            printMonth();
        }
    });
}

WindowManager::~WindowManager() {
    for (auto& [windowKey, window] : windows_) {
        delete window.data();
    }
    delete panel_;
}

// ---- Window keys ---------------------------------------------------------------------------------

QString WindowManager::autosaveName(const QString& windowKey) {
    return QStringLiteral("HBT-") + windowKey.section(u':', 0, 0);
}

QString WindowManager::editorKey(const CalendarEvent& event, Instant now) {
    if (event.autoid) {
        return QStringLiteral("editor:%1").arg(*event.autoid);
    }
    return QStringLiteral("editor:-%1").arg(millisSinceEpoch(now));
}

// ---- Wiring --------------------------------------------------------------------------------------

void WindowManager::setContentFactory(WindowKind kind, ContentFactory factory) {
    factories_[kind] = std::move(factory);
}

QWidget* WindowManager::buildContent(const WindowContent& content) const {
    const auto factory = factories_.find(content.kind);
    return factory != factories_.end() && factory->second ? factory->second(content) : nullptr;
}

void WindowManager::setEventLookup(EventLookup lookup) {
    lookup_ = std::move(lookup);
}

void WindowManager::setAlarmSound(std::function<void()> play) {
    alarmSound_ = std::move(play);
}

void WindowManager::setClock(std::function<Instant()> now) {
    now_ = std::move(now);
}

QWidget* WindowManager::window(const QString& windowKey) const {
    const auto it = windows_.find(windowKey);
    return it == windows_.end() ? nullptr : it->second.data();
}

QStringList WindowManager::windowKeys() const {
    QStringList keys;
    for (const auto& [windowKey, window] : windows_) {
        if (window) {
            keys.append(windowKey);
        }
    }
    return keys;
}

// ---- The panel -----------------------------------------------------------------------------------

void WindowManager::showCalendar() {
    if (!panel_) {
        panel_ = new PinnedPanel(prefs_);
        connect(panel_, &PinnedPanel::frameChanged, panel_, &PinnedPanel::saveFrame);
        connect(panel_, &PinnedPanel::keyStateChanged, this, &WindowManager::panelKeyStateChanged);
        connect(panel_, &PinnedPanel::commandRequested, this, &WindowManager::handlePanelCommand);
        panel_->restoreFrame();
    }
    // Brought forward without taking the focus from the application in use.
    panel_->show();
    panel_->raise();
    prefs_.set(pref::calendarShowing, true);
    emit calendarShowingChanged(true);
}

void WindowManager::hideCalendar() {
    if (panel_) {
        panel_->saveFrame();
        panel_->hide();
    }
    prefs_.set(pref::calendarShowing, false);
    emit calendarShowingChanged(false);
}

void WindowManager::handlePanelCommand(panelLogic::Command command) {
    switch (command) {
    case panelLogic::Command::Search:
        showSearch();
        return;
    case panelLogic::Command::RestoreDeleted:
        showRestoreDeleted();
        return;
    case panelLogic::Command::Settings:
        showSettings();
        return;
    default:
        emit panelCommand(command);
        return;
    }
}

// ---- Secondary windows ---------------------------------------------------------------------------

std::pair<SecondaryWindow*, bool> WindowManager::open(const Spec& spec, WindowContent content,
                                                      const std::function<void(QWidget&)>& beforeShow) {
    SecondaryWindow* window = nullptr;
    bool created = false;
    if (const auto it = windows_.find(spec.key); it != windows_.end() && it->second) {
        // Nothing of an open window changes: not its title, not its content.
        window = it->second.data();
    } else {
        content.kind = spec.kind;
        content.key = spec.key;
        const auto factory = factories_.find(spec.kind);
        QWidget* view = factory != factories_.end() && factory->second ? factory->second(content) : nullptr;
        window = new SecondaryWindow(spec.key, view);
        window->setWindowTitle(spec.title);
        window->resize(spec.size);

        const QString name = autosaveName(spec.key);
        auto& holder = frameHolders_[name];
        bool placed = false;
        if (!holder) {
            holder = window;
            const QByteArray frame = prefs_.value(name).toByteArray();
            placed = !frame.isEmpty() && window->restoreGeometry(frame) && window->pos() != QPoint(0, 0);
        }
        if (!placed) {
            centre(*window);
        }
        if (beforeShow) {
            beforeShow(*window);
        }
        connect(window, &SecondaryWindow::closed, this, &WindowManager::forget);
        windows_[spec.key] = window;
        created = true;
    }
    // Shown without activation, a window leaves the keyboard where the user is typing.
    window->setAttribute(Qt::WA_ShowWithoutActivating, !spec.takeFocus);
    window->show();
    window->raise();
    if (spec.takeFocus) {
        window->activateWindow();
    }
    return {window, created};
}

void WindowManager::saveFrame(SecondaryWindow& window) {
    const QString name = autosaveName(window.key());
    const auto holder = frameHolders_.find(name);
    if (holder != frameHolders_.end() && holder->second == &window) {
        prefs_.setValue(name, window.saveGeometry());
    }
}

void WindowManager::saveWindowFrames() {
    for (auto& [name, window] : frameHolders_) {
        if (window) {
            saveFrame(*window);
        }
    }
}

void WindowManager::forget(SecondaryWindow* window) {
    saveFrame(*window);
    const QString name = autosaveName(window->key());
    if (const auto holder = frameHolders_.find(name);
        holder != frameHolders_.end() && holder->second == window) {
        frameHolders_.erase(holder);
    }
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        if (it->second == window) {
            windows_.erase(it);
            break;
        }
    }
    // The close may come from the window's own view, still on the stack: delete it later.
    window->deleteLater();
}

void WindowManager::showAlarms(bool takeFocus) {
    const bool onTop = prefs_.get(pref::alarmWindowOnTop);
    open({WindowKind::alarms, QStringLiteral("alarms"), QStringLiteral("Alarms"), QSize(460, 360), takeFocus},
         {}, [this, onTop](QWidget& window) {
             // Fixed when the window is made: a later change of the preference waits for the
             // next alarms window.
             if (onTop) {
                 window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
                 window.setProperty(keepsAboveProperty, true);
                 window.installEventFilter(this);
             }
         });
    if (prefs_.get(pref::alarmSound) && alarmSound_) {
        alarmSound_();
    }
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
    const bool blocked = event->type() == QEvent::WindowBlocked;
    if ((blocked || event->type() == QEvent::WindowUnblocked) && watched->isWidgetType() &&
        watched->property(keepsAboveProperty).toBool()) {
        // A window above all others would cover the application-modal dialog that blocks it
        // (the print dialog, a question), and the application would look stuck. The change of
        // level waits for the next turn: it re-creates the native window.
        QTimer::singleShot(0, this, [window = QPointer<QWidget>(static_cast<QWidget*>(watched))] {
            if (!window) {
                return;
            }
            const bool above = QGuiApplication::modalWindow() == nullptr ||
                               QGuiApplication::modalWindow() == window->windowHandle();
            if (static_cast<bool>(window->windowFlags() & Qt::WindowStaysOnTopHint) == above) {
                return;
            }
            const bool visible = window->isVisible();
            window->setAttribute(Qt::WA_ShowWithoutActivating, true);
            window->setWindowFlag(Qt::WindowStaysOnTopHint, above);
            if (visible) {
                window->show();
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

void WindowManager::showEditor(const CalendarEvent& event, std::optional<Instant> instanceStart,
                               std::optional<DayKey> returnTo) {
    const Instant now = event.autoid ? Instant{} : now_();
    QString windowKey = editorKey(event, now);
    if (!event.autoid) {
        // Two new events within one millisecond would otherwise share a window.
        std::int64_t millis = millisSinceEpoch(now);
        while (windows_.count(windowKey)) {
            ++millis;
            windowKey = QStringLiteral("editor:-%1").arg(millis);
        }
    }
    WindowContent content;
    content.event = event;
    content.instanceStart = instanceStart;
    content.returnTo = returnTo;
    open({WindowKind::editor, windowKey, event.autoid ? QStringLiteral("Event") : QStringLiteral("New Event"),
          QSize(520, 680)},
         std::move(content));
}

void WindowManager::showEditor(const EventInstance& instance, std::optional<DayKey> returnTo) {
    if (instance.isHoliday || !lookup_) {
        return;
    }
    const std::optional<CalendarEvent> event = lookup_(instance.eventId);
    if (!event) {
        return;
    }
    if (prefs_.get(pref::openViewOnSelection)) {
        WindowContent content;
        content.event = event;
        content.instanceStart = instance.start;
        content.returnTo = returnTo;
        open({WindowKind::eventCard, QStringLiteral("view:%1").arg(event->id()), QStringLiteral("Event"),
              QSize(440, 380)},
             std::move(content));
        return;
    }
    showEditor(*event, instance.start, returnTo);
}

void WindowManager::showSearch() {
    open({WindowKind::search, QStringLiteral("search"), QStringLiteral("Search"), QSize(520, 520)}, {});
}

void WindowManager::showRestoreDeleted() {
    open({WindowKind::restoreDeleted, QStringLiteral("restore"), QStringLiteral("Restore Deleted"),
          QSize(520, 520)},
         {});
}

void WindowManager::showSettings(std::optional<SettingsTab> tab) {
    if (tab) {
        requestedTab_ = *tab;
    }
    WindowContent content;
    content.settingsTab = requestedTab_;
    open({WindowKind::settings, QStringLiteral("settings"), QStringLiteral("Harbinet Settings"),
          QSize(660, 560)},
         std::move(content));
    if (tab) {
        emit settingsTabSelected(*tab);
    }
}

void WindowManager::showDay(DayKey day) {
    if (QWidget* current = window(QStringLiteral("day"))) {
        current->close(); // drops it from the table
    }
    const QDate date(day.year(), day.month(), day.day());
    WindowContent content;
    content.day = day;
    open({WindowKind::day, QStringLiteral("day"),
          QStringLiteral("Day: ") + QLocale().toString(date, QLocale::LongFormat), QSize(520, 640)},
         std::move(content));
}

} // namespace harbinet
