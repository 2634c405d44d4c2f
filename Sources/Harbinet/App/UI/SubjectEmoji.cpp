// The emoji placed before an event's subject.
#include "App/UI/SubjectEmoji.h"

#include <QStringList>

namespace harbinet::subjectEmoji {

namespace {

// Trims spaces and tabs only: a line break is never part of a line here, and other Unicode
// blanks are kept as the user typed them.
QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString activityIcon(const QString& activity) {
    const QString a = activity.toLower();
    if (a.startsWith(u"call")) {
        return QStringLiteral("\U0001F4DE");
    }
    if (a.startsWith(u"meet")) {
        return QStringLiteral("\U0001F465");
    }
    if (a.startsWith(u"to-do") || a.startsWith(u"todo") || a.startsWith(u"task")) {
        return QStringLiteral("\u2705");
    }
    return {};
}

// The first entry whose (non-empty) word occurs in the subject.
const EmojiEntry* firstMatch(const std::vector<EmojiEntry>& entries, const QString& subject) {
    for (const auto& entry : entries) {
        if (!entry.word.isEmpty() && subject.contains(entry.word)) {
            return &entry;
        }
    }
    return nullptr;
}

// The subject already opens with the emoji (leading blanks and variation selectors aside, so
// "🍽 Lunch" counts for "🍽️").
bool opensWith(const QString& subject, const QString& emoji) {
    const QChar variation(0xFE0F);
    const QString bare = QString(emoji).remove(variation);
    if (bare.isEmpty()) {
        return false;
    }
    QString start = subject.trimmed().left(emoji.size() + 1);
    return start.remove(variation).startsWith(bare);
}

QString ruleEmoji(const QString& subject, const QString& activity, const EmojiSettings& settings) {
    if (settings.useActivityIcons) {
        if (QString icon = activityIcon(activity); !icon.isEmpty()) {
            return icon;
        }
    }
    if (!settings.showEmoji) {
        return {};
    }
    const QString lowered = subject.toLower();
    const auto custom = parseCustom(settings.customEmoji);
    if (const auto* match = firstMatch(custom, lowered)) {
        return match->emoji;
    }
    if (const auto* match = firstMatch(builtInEntries(), lowered)) {
        return match->emoji;
    }
    return {};
}

} // namespace

const std::vector<EmojiEntry>& builtInEntries() {
    static const std::vector<EmojiEntry> entries{
        {QStringLiteral("birthday"), QStringLiteral("\U0001F382")},
        {QStringLiteral("anniversary"), QStringLiteral("\U0001F48D")},
        {QStringLiteral("lunch"), QStringLiteral("\U0001F37D\uFE0F")},
        {QStringLiteral("dinner"), QStringLiteral("\U0001F37D\uFE0F")},
        {QStringLiteral("breakfast"), QStringLiteral("\U0001F950")},
        {QStringLiteral("coffee"), QStringLiteral("\u2615\uFE0F")},
        {QStringLiteral("flight"), QStringLiteral("\u2708\uFE0F")},
        {QStringLiteral("dentist"), QStringLiteral("\U0001F9B7")},
        {QStringLiteral("doctor"), QStringLiteral("\U0001FA7A")},
        {QStringLiteral("gym"), QStringLiteral("\U0001F3CB\uFE0F")},
        {QStringLiteral("workout"), QStringLiteral("\U0001F3CB\uFE0F")},
        {QStringLiteral("vacation"), QStringLiteral("\U0001F334")},
        {QStringLiteral("party"), QStringLiteral("\U0001F389")},
        {QStringLiteral("payday"), QStringLiteral("\U0001F4B0")},
        {QStringLiteral("school"), QStringLiteral("\U0001F3EB")},
        {QStringLiteral("call"), QStringLiteral("\U0001F4DE")},
        {QStringLiteral("meeting"), QStringLiteral("\U0001F465")},
        {QStringLiteral("haircut"), QStringLiteral("\U0001F487")},
        {QStringLiteral("vet"), QStringLiteral("\U0001F43E")},
        {QStringLiteral("soccer"), QStringLiteral("\u26BD\uFE0F")},
        {QStringLiteral("golf"), QStringLiteral("\u26F3\uFE0F")},
        {QStringLiteral("concert"), QStringLiteral("\U0001F3B5")},
        {QStringLiteral("movie"), QStringLiteral("\U0001F3AC")},
        {QStringLiteral("wedding"), QStringLiteral("\U0001F492")},
        {QStringLiteral("trash"), QStringLiteral("\U0001F5D1\uFE0F")},
        {QStringLiteral("deadline"), QStringLiteral("\u23F0")},
    };
    return entries;
}

std::vector<EmojiEntry> parseCustom(const QString& customEmoji) {
    std::vector<EmojiEntry> entries;
    const QStringList lines = customEmoji.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || eq == line.size() - 1) {
            continue; // no "=", or an empty piece on either side of it
        }
        entries.push_back({trimBlanks(line.left(eq)).toLower(), trimBlanks(line.mid(eq + 1))});
    }
    return entries;
}

QString emojiFor(const QString& subject, const QString& activity, const EmojiSettings& settings) {
    QString emoji = ruleEmoji(subject, activity, settings);
    return opensWith(subject, emoji) ? QString() : emoji;
}

} // namespace harbinet::subjectEmoji
