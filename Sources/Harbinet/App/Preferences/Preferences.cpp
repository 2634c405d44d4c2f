// The preferences over their settings file: registration of the defaults, the change signals
// and the derived values. See Preferences.h.
#include "App/Preferences/Preferences.h"

#include "App/Preferences/ActivityTypes.h"
#include "App/Preferences/HotKeyDefaults.h"
#include "App/Preferences/PreferenceRanges.h"
#include "App/Preferences/RegisteredDefaults.h"
#include "App/UI/TimeText.h"

#include <QLocale>
#include <QSet>
#include <QSettings>
#include <limits>

namespace harbinet {

namespace {

QVariant toVariant(const DefaultValue& value) {
    return std::visit(
        [](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string_view>) {
                return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
            } else {
                return QVariant::fromValue(v);
            }
        },
        value);
}

// A stored unsigned 32-bit value; anything else (absent, text, negative, too large) is none.
std::optional<std::uint32_t> storedUInt32(const QVariant& v) {
    if (!v.isValid()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < 0 || n > static_cast<qlonglong>(std::numeric_limits<std::uint32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

} // namespace

Preferences::Preferences(QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Harbinet"), QStringLiteral("Harbinet"))) {}

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

Preferences::~Preferences() = default;

void Preferences::registerDefaults() {
    const auto before = effectiveValues();
    for (const auto& d : registeredDefaults::all()) {
        registered_.insert(QString::fromUtf8(d.key.data(), static_cast<qsizetype>(d.key.size())),
                           toVariant(d.value));
    }
    registerLocaleDefaults();
    notifyDifferences(before);
}

void Preferences::registerLocaleDefaults() {
    // Until the user chooses, times take the hour form of the user's locale (24 hours in
    // Germany, AM/PM in the United States), as the dates beside them follow that locale.
    registered_.insert(pref::use24Hour.key(),
                       !QLocale().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive));
}

void Preferences::resetAll() {
    const auto before = effectiveValues();
    settings_->clear();
    settings_->sync();
    registered_.clear();
    for (const auto& d : registeredDefaults::all()) {
        registered_.insert(QString::fromUtf8(d.key.data(), static_cast<qsizetype>(d.key.size())),
                           toVariant(d.value));
    }
    registerLocaleDefaults();
    notifyDifferences(before);
}

QVariant Preferences::value(const QString& key) const {
    if (settings_->contains(key)) {
        return preferenceRanges::bounded(key, settings_->value(key), registered_.value(key));
    }
    return registered_.value(key);
}

bool Preferences::isStored(const QString& key) const {
    return settings_->contains(key);
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    const QVariant before = this->value(key);
    settings_->setValue(key, value);
    if (this->value(key) != before) {
        notify(key);
    }
}

void Preferences::remove(const QString& key) {
    if (!settings_->contains(key)) {
        return;
    }
    const QVariant before = value(key);
    settings_->remove(key);
    if (value(key) != before) {
        notify(key);
    }
}

void Preferences::sync() {
    settings_->sync();
}

QString Preferences::fileName() const {
    return settings_->fileName();
}

QSettings::Format Preferences::format() const {
    return settings_->format();
}

QStringList Preferences::stringList(const QVariant& v) {
    // An INI file reads a one-element list back as a plain text.
    if (!v.isValid()) {
        return {};
    }
    if (v.typeId() == QMetaType::QString) {
        return {v.toString()};
    }
    return v.toStringList();
}

Theme Preferences::theme() const {
    return theme::fromRawValue(get(pref::theme).toStdString()).value_or(theme::fallback);
}

void Preferences::setTheme(Theme t) {
    const auto raw = theme::rawValue(t);
    set(pref::theme, QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
}

QStringList Preferences::activityTypes() const {
    return activityTypes::fromText(get(pref::activityTypes));
}

EmojiSettings Preferences::emojiSettings() const {
    return EmojiSettings{get(pref::useCalendarIconsForCallMeetTask), get(pref::showEmoji),
                         get(pref::customEmoji)};
}

QString Preferences::emoji(const QString& subject, const QString& activity) const {
    return subjectEmoji::emojiFor(subject, activity, emojiSettings());
}

QString Preferences::timeText(Instant t, bool shortForm, const Calendar& zone) const {
    const LocalDateTime local = zone.split(t);
    return QString::fromStdString(
        timeText::format(local.hour, local.minute, get(pref::use24Hour), shortForm));
}

std::optional<Calendar> Preferences::shiftZone() const {
    const QString id = get(pref::timeZoneShift);
    if (id.isEmpty()) {
        return std::nullopt;
    }
    return Calendar::named(id.toStdString());
}

std::optional<Calendar> Preferences::defaultZone() const {
    const std::optional<QString> id = find(pref::defaultTimeZone);
    if (!id || id->isEmpty()) {
        return std::nullopt;
    }
    return Calendar::named(id->toStdString());
}

Calendar Preferences::displayZone() const {
    if (auto shifted = shiftZone()) {
        return *shifted;
    }
    return Calendar::current();
}

bool Preferences::hotkeyEnabled() const {
    // Only a stored Boolean can turn the hot key off; an INI file hands a Boolean back as the
    // text "true" or "false".
    const QVariant v = settings_->value(pref::hotkeyEnabled.key());
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool();
    }
    if (v.typeId() == QMetaType::QString) {
        return v.toString() != QLatin1String("false");
    }
    return true;
}

std::uint32_t Preferences::hotkeyCode() const {
    return storedUInt32(settings_->value(pref::hotkeyCode.key())).value_or(hotKeyDefaults::code);
}

std::uint32_t Preferences::hotkeyModifiers() const {
    const auto stored = storedUInt32(settings_->value(pref::hotkeyModifiers.key()));
    return stored && *stored != 0 ? *stored : hotKeyDefaults::modifiers;
}

void Preferences::notify(const QString& key) {
    emit changed(key);
    if (key == pref::theme) {
        emit themeChanged(theme());
    } else if (key == pref::timeZoneShift) {
        emit timeZoneShiftChanged();
    } else if (key == pref::hotkeyEnabled || key == pref::hotkeyCode || key == pref::hotkeyModifiers) {
        emit hotkeyChanged();
    }
}

QHash<QString, QVariant> Preferences::effectiveValues() const {
    QHash<QString, QVariant> values;
    for (const QString& key : settings_->allKeys()) {
        values.insert(key, value(key));
    }
    for (auto it = registered_.cbegin(); it != registered_.cend(); ++it) {
        if (!values.contains(it.key())) {
            values.insert(it.key(), it.value());
        }
    }
    return values;
}

void Preferences::notifyDifferences(const QHash<QString, QVariant>& before) {
    const auto after = effectiveValues();
    QSet<QString> keys;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        keys.insert(it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        keys.insert(it.key());
    }
    QStringList sorted(keys.cbegin(), keys.cend());
    sorted.sort();
    for (const QString& key : sorted) {
        if (before.value(key) != after.value(key)) {
            notify(key);
        }
    }
}

} // namespace harbinet
