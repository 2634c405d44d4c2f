// Guards the emoji before an event's subject: activity icons, the emoji switch, the user's lines before the
// built-in words, and list order over subject order.
#include "App/Preferences/Preferences.h"
#include "App/UI/SubjectEmoji.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

const QString kPhone = QStringLiteral("\U0001F4DE");
const QString kPeople = QStringLiteral("\U0001F465");
const QString kCheck = QStringLiteral("\u2705");
const QString kPlate = QStringLiteral("\U0001F37D\uFE0F");
const QString kPaws = QStringLiteral("\U0001F43E");
const QString kSalad = QStringLiteral("\U0001F957");

TEST(SubjectEmojiTest, RulesInOrder) {
    struct Case {
        const char* name;
        const char* subject;
        const char* activity;
        EmojiSettings settings;
        QString expected;
    };
    const EmojiSettings plain{false, true, {}};
    const EmojiSettings icons{true, true, {}};
    const EmojiSettings iconsNoEmoji{true, false, {}};
    const Case cases[] = {
        {"icon wins over the subject", "Lunch", "Call back", icons, kPhone},
        {"without icons the subject decides", "Lunch", "Call back", plain, kPlate},
        {"meet prefix", "Review", "Meeting", icons, kPeople},
        {"to-do prefix, any case", "Review", "To-Do list", icons, kCheck},
        {"todo prefix", "Review", "todo", icons, kCheck},
        {"task icon needs no emoji switch", "Lunch", "Task", iconsNoEmoji, kCheck},
        {"emoji off and no icon", "Lunch", "Personal", iconsNoEmoji, QString()},
        {"activity only matched at its start", "Review", "Phone call", icons, QString()},
        {"list order, not subject order", "Team meeting lunch", "", plain, kPlate},
        {"plain substring", "Velvet curtains", "", plain, kPaws},
        {"subject case ignored", "BIRTHDAY cake", "", plain, QStringLiteral("\U0001F382")},
        {"non-ASCII capitals lower-cased", "CAFÉ COFFEE", "", plain, QStringLiteral("\u2615\uFE0F")},
        {"no match", "Standup", "", plain, QString()},
        {"user line before the built-in word",
         "lunch with Ann",
         "",
         {false, true, QStringLiteral("Lunch = \U0001F957")},
         kSalad},
        {"broken user lines are ignored",
         "lunch with Ann",
         "",
         {false, true, QStringLiteral("lunch=\n=\U0001F957\nlunch\n\n")},
         kPlate},
        {"blank emoji hides the built-in one",
         "lunch with Ann",
         "",
         {false, true, QStringLiteral("lunch = ")},
         QString()},
        {"emoji keeps a later equals sign",
         "a day",
         "",
         {false, true, QStringLiteral("a=b=c")},
         QStringLiteral("b=c")},
        {"blank word is skipped", "lunch", "", {false, true, QStringLiteral(" \t= x")}, kPlate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            subjectEmoji::emojiFor(QString::fromUtf8(c.subject), QString::fromUtf8(c.activity), c.settings),
            c.expected);
    }
}

TEST(SubjectEmojiTest, NotGivenTwiceToASubjectThatOpensWithIt) {
    struct Case {
        const char* name;
        QString subject;
        const char* activity;
        EmojiSettings settings;
        QString expected;
    };
    const EmojiSettings plain{false, true, {}};
    const EmojiSettings icons{true, true, {}};
    const QString cake = QStringLiteral("\U0001F382");
    const Case cases[] = {
        {"opens with the rule's emoji", cake + QStringLiteral(" Birthday party"), "", plain, QString()},
        {"after leading blanks", QStringLiteral("  ") + cake + QStringLiteral("Birthday"), "", plain,
         QString()},
        {"without its variation selector", QStringLiteral("\U0001F37D Lunch"), "", plain, QString()},
        {"activity icon already typed", kPhone + QStringLiteral(" Ann"), "Call", icons, QString()},
        {"another emoji first", QStringLiteral("\U0001F389 Birthday"), "", plain, cake},
        {"the emoji later in the subject", QStringLiteral("Birthday ") + cake, "", plain, cake},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(subjectEmoji::emojiFor(c.subject, QString::fromUtf8(c.activity), c.settings), c.expected);
    }
}

TEST(SubjectEmojiTest, ParsesUserLines) {
    const auto entries =
        subjectEmoji::parseCustom(QStringLiteral("  Gym\t= 💪 \nlunch=\n=🥗\nlunch\na=b=c\n\n"));
    const std::vector<EmojiEntry> expected{
        {QStringLiteral("gym"), QStringLiteral("💪")},
        {QStringLiteral("a"), QStringLiteral("b=c")},
    };
    EXPECT_EQ(entries, expected);
}

TEST(SubjectEmojiTest, BuiltInListStartsAndEndsAsPublished) {
    const auto& entries = subjectEmoji::builtInEntries();
    ASSERT_EQ(entries.size(), 26u);
    EXPECT_EQ(entries.front(), (EmojiEntry{QStringLiteral("birthday"), QStringLiteral("\U0001F382")}));
    EXPECT_EQ(entries[15], (EmojiEntry{QStringLiteral("call"), kPhone}));
    EXPECT_EQ(entries.back(), (EmojiEntry{QStringLiteral("deadline"), QStringLiteral("\u23F0")}));
}

TEST(SubjectEmojiTest, PreferencesReadTheCurrentSettings) {
    test::TempDir dir;
    Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
    prefs.registerDefaults();
    EXPECT_EQ(prefs.emoji(QStringLiteral("Lunch"), QStringLiteral("Call")), kPlate);

    prefs.set(pref::useCalendarIconsForCallMeetTask, true);
    EXPECT_EQ(prefs.emoji(QStringLiteral("Lunch"), QStringLiteral("Call")), kPhone);

    prefs.set(pref::showEmoji, false);
    prefs.set(pref::customEmoji, QStringLiteral("lunch=x"));
    EXPECT_EQ(prefs.emojiSettings(), (EmojiSettings{true, false, QStringLiteral("lunch=x")}));
    EXPECT_EQ(prefs.emoji(QStringLiteral("Lunch"), QStringLiteral("Personal")), QString());
}

} // namespace
} // namespace harbinet
