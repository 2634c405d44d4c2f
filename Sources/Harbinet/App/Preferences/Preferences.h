// The user's preferences: a settings file plus the defaults registered in memory.
//
// Read and written through the typed key declarations of PreferenceKeys.h:
// `prefs.get(pref::snoozeMinutes)`, `prefs.set(pref::snoozeMinutes, 10)`. The generic
// QVariant access by name stays for keys made at run time (window frames by window name,
// menu toggles that carry their key).
//
// Values live in a QSettings file (by default ~/.config/Harbinet/Harbinet.conf). The
// registered defaults answer only for keys the file does not hold; they are never written,
// so removing a stored value makes the default visible again. Every write through this
// object emits `changed(key)` (and the typed signal of that key, if it has one), which
// stands in for the view bindings of the other desktop.
//
// The object belongs to the GUI thread, as QSettings objects may not be shared between
// threads. Work on other threads takes a snapshot (see `emojiSettings`).
#pragma once

#include "App/Preferences/PreferenceKeys.h"
#include "App/UI/SubjectEmoji.h"
#include "App/UI/Theme.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <QHash>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

namespace harbinet {

class Preferences final : public QObject {
    Q_OBJECT

public:
    // Over the application's own settings file, in the native format under the XDG config
    // folder.
    explicit Preferences(QObject* parent = nullptr);
    // Over the INI file at `filePath`, created when first written.
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);
    ~Preferences() override;

    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Registers the fifty defaults in memory, "Use24Hour" as the locale writes times. Done
    // first at start, before anything reads a preference, and again by `resetAll`.
    void registerDefaults();

    // Removes every stored value (all keys, the window frames and hot key included) and
    // registers the defaults again.
    void resetAll();

    // --- Typed access ----------------------------------------------------------------------

    // The stored value, else the registered default, as the key's type; an absent value reads
    // as `T{}` (false, 0, 0.0, "", empty). A list stored with one element reads as that list.
    template <class T> T get(const PrefKey<T>& key) const { return as<T>(value(key.key())); }
    // As `get`, but none when the key is neither stored nor has a registered default.
    template <class T> std::optional<T> find(const PrefKey<T>& key) const {
        const QVariant v = value(key.key());
        return v.isValid() ? std::optional<T>(as<T>(v)) : std::nullopt;
    }
    template <class T> void set(const PrefKey<T>& key, const std::type_identity_t<T>& newValue) {
        setValue(key.key(), QVariant::fromValue(newValue));
    }
    // Stores the opposite of the current value.
    void toggle(const PrefKey<bool>& key) { set(key, !get(key)); }
    // Whether the file holds a value for `key` (registered defaults do not count).
    template <class T> bool isStored(const PrefKey<T>& key) const { return isStored(key.key()); }
    // Removes the stored value; the registered default, if any, shows again.
    template <class T> void remove(const PrefKey<T>& key) { remove(key.key()); }

    // --- Generic access by name ------------------------------------------------------------

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString& key) const;
    // Whether the file holds a value for `key` (registered defaults do not count).
    bool isStored(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Writes pending changes to the file.
    void sync();
    // The settings file and its format, for a QSettings of another thread on the same file.
    QString fileName() const;
    QSettings::Format format() const;

    // --- Derived values ------------------------------------------------------------------

    // The stored theme; a missing value or one that names no theme is `darkTransparent`.
    Theme theme() const;
    void setTheme(Theme theme);

    // The activity types: the non-empty lines of "ActivityTypes", untrimmed.
    QStringList activityTypes() const;

    // The three settings the subject-emoji rules read, for use on any thread.
    EmojiSettings emojiSettings() const;
    // The emoji before an event's subject, or "" (reads the settings now).
    QString emoji(const QString& subject, const QString& activity) const;

    // The time of day of `t` in `zone`, 12- or 24-hour per "Use24Hour".
    QString timeText(Instant t, bool shortForm, const Calendar& zone) const;

    // The zone named by "TimeZoneShift"; none when empty or naming no zone.
    std::optional<Calendar> shiftZone() const;
    // The zone named by "DefaultTimeZone"; none when absent or naming no zone (then new events
    // take the display zone, as they do where nothing is stored).
    std::optional<Calendar> defaultZone() const;
    // The zone the calendar is displayed in: `shiftZone`, else the user's zone. The app model
    // holds this value and passes it to every conversion; the process zone is never changed.
    Calendar displayZone() const;

    // The global hot key. Enabled unless "HotkeyEnabled" is stored as false. The key code is
    // 37 (L) only when absent: a stored 0 is the A key. The modifier mask is 6400 when absent
    // or 0. Values that are not numbers or do not fit 32 bits read as absent.
    bool hotkeyEnabled() const;
    std::uint32_t hotkeyCode() const;
    std::uint32_t hotkeyModifiers() const;

signals:
    // A preference's effective value may have changed: written, removed, reset or registered.
    void changed(const QString& key);
    void themeChanged(harbinet::Theme theme);
    void timeZoneShiftChanged();
    // One of "HotkeyEnabled", "HotkeyCode", "HotkeyModifiers" changed.
    void hotkeyChanged();

private:
    void registerLocaleDefaults();

    template <class T> static T as(const QVariant& v) {
        if constexpr (std::is_same_v<T, bool>) {
            return v.toBool();
        } else if constexpr (std::is_same_v<T, int>) {
            return v.toInt();
        } else if constexpr (std::is_same_v<T, double>) {
            return v.toDouble();
        } else if constexpr (std::is_same_v<T, QString>) {
            return v.toString();
        } else if constexpr (std::is_same_v<T, QStringList>) {
            return stringList(v);
        } else if constexpr (std::is_same_v<T, QByteArray>) {
            return v.toByteArray();
        } else {
            static_assert(std::is_same_v<T, QVariantMap>, "a preference type Preferences cannot read");
            return v.toMap();
        }
    }
    static QStringList stringList(const QVariant& v);
    void notify(const QString& key);
    QHash<QString, QVariant> effectiveValues() const;
    void notifyDifferences(const QHash<QString, QVariant>& before);

    std::unique_ptr<QSettings> settings_;
    QHash<QString, QVariant> registered_;
};

} // namespace harbinet
