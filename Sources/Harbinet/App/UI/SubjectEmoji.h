// The emoji placed before an event's subject.
//
// Rules, first match wins:
// 1. With activity icons on, an activity beginning "call", "meet", or "to-do"/"todo"/"task"
//    (any case) gives its icon, whatever the emoji setting says.
// 2. With emoji off, nothing.
// 3. The user's own "word = emoji" lines, then the built-in words, in list order: the first
//    word found anywhere in the lower-cased subject (plain substring) gives its emoji, even an
//    empty one. The list order decides, not the position in the subject.
// A subject that already opens with the emoji the rules give (the user typed or picked it) gets
// nothing more.
//
// The rebuild thread calls this once per event, so it takes a snapshot of the three settings
// rather than reading the settings store, which belongs to the GUI thread.
#pragma once

#include <QString>
#include <vector>

namespace harbinet {

// The settings the emoji rules read, copied out of the preferences.
struct EmojiSettings {
    bool useActivityIcons = false; // UseCalendarIconsForCallMeetTask
    bool showEmoji = true;         // ShowEmoji
    QString customEmoji;           // CustomEmoji, one "word = emoji" per line

    friend bool operator==(const EmojiSettings&, const EmojiSettings&) = default;
};

// One word of the list and its emoji.
struct EmojiEntry {
    QString word;
    QString emoji;

    friend bool operator==(const EmojiEntry&, const EmojiEntry&) = default;
};

namespace subjectEmoji {

// The 26 built-in entries, in matching order.
const std::vector<EmojiEntry>& builtInEntries();

// The user's lines: each non-empty line split at its first "="; a line must give two non-empty
// pieces (so "lunch=", "=x" and "lunch" are skipped). The word is trimmed of spaces and tabs
// and lower-cased; the emoji is trimmed of spaces and tabs and may itself hold "=".
std::vector<EmojiEntry> parseCustom(const QString& customEmoji);

// The emoji for an event with this subject and activity type, or "" for none.
QString emojiFor(const QString& subject, const QString& activity, const EmojiSettings& settings);

} // namespace subjectEmoji
} // namespace harbinet
