// The render mode as the program runs it: its texts and exit statuses, the fourteen pictures
// and their sizes, the demo data written once, and the preferences it leaves behind. Each run
// has its own configuration, data and database folders.
#include "Program/Modes/RenderMode.h"
#include "ProgramRun.h"
#include "Store/CalendarStore.h"
#include "Support/TempDir.h"

#include <QImageReader>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace harbinet {
namespace {

TEST(RenderMode, WithoutADatabaseItSaysSoAndWritesNothing) {
    test::ProgramFolder r;
    const test::ProgramRun run = r.run({QStringLiteral("--render"), QStringLiteral("out")}, false);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "--render needs HBT_DB_PATH\n");
    EXPECT_FALSE(std::filesystem::exists(r.dir.path() / "out"));
    EXPECT_FALSE(std::filesystem::exists(r.dir.path() / "cal.db"));
}

TEST(RenderMode, WritesTheFourteenPicturesSeedsOnceAndLeavesThePanelPreferences) {
    test::ProgramFolder r;
    {
        QSettings before = r.preferences();
        before.setValue(QStringLiteral("Theme"), QStringLiteral("light"));
        before.setValue(QStringLiteral("ShowSideMonths"), true);
    }
    // A relative folder below the working folder, a missing parent included; the self-test
    // switch after it changes nothing. The bare locale of a container, in which the
    // application shows English texts with British dates and so British holidays.
    const test::ProgramRun run = r.run({QStringLiteral("--render"), QStringLiteral("shots/new"),
                                        QStringLiteral("--self-test"), QStringLiteral("x")},
                                       true, {{QStringLiteral("LANG"), QStringLiteral("C.UTF-8")}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::filesystem::path shots = r.dir.path() / "shots" / "new";
    EXPECT_EQ(run.out, "Rendered to " + shots.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(r.dir.path() / "x"));

    const std::vector<std::pair<std::string, QSize>> expected{
        {"month-darkTransparent.png", {850, 760}},
        {"month-light.png", {850, 760}},
        {"month-dark.png", {850, 760}},
        {"month-highContrastLight.png", {850, 760}},
        {"month-inactive.png", {850, 760}},
        {"month-sidemonths.png", {1040, 760}},
        {"month-narrow.png", {420, 440}},
        {"menubar.png", {300, 560}},
        {"day.png", {520, 640}},
        {"editor.png", {520, 900}},
        {"settings-general.png", {660, 600}},
        {"settings-window.png", {660, 600}},
        {"settings-calendar.png", {660, 600}},
        {"settings-accounts.png", {660, 600}},
    };
    std::vector<renderMode::Picture> listed;
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(shots)) {
        written.insert(entry.path().filename().string());
    }
    EXPECT_EQ(written.size(), expected.size());
    for (const auto& [name, size] : expected) {
        listed.push_back({name, size});
        QImageReader reader(QString::fromStdString((shots / name).string()));
        EXPECT_EQ(reader.format(), "png") << name;
        EXPECT_EQ(reader.size(), size) << name;
    }
    EXPECT_EQ(renderMode::pictures(), listed);

    const QSettings after = r.preferences();
    EXPECT_EQ(after.value(QStringLiteral("Theme")).toString(), QStringLiteral("darkTransparent"));
    EXPECT_FALSE(after.value(QStringLiteral("ShowSideMonths")).toBool());
    // The pictures drew the holidays of the country the application would choose here.
    EXPECT_EQ(after.value(QStringLiteral("HolidayCountries")).toString(), QStringLiteral("United Kingdom"));
    {
        CalendarStore drawn(r.dir.path() / "cal.db");
        const DayKey today = DayKey::from(currentInstant(), Calendar::utc());
        bool boxingDay = false;
        drawn.visitInstances(today.adding(-40), today.adding(400), [&](EventInstance&& row) {
            boxingDay = boxingDay || (row.isHoliday && row.subject == "Boxing Day");
        });
        EXPECT_TRUE(boxingDay);
    }

    // The second run draws the same database: nothing is seeded again.
    const test::ProgramRun again = r.run({QStringLiteral("--render"), QStringLiteral("shots/new")});
    EXPECT_EQ(again.status, 0) << again.err;
    CalendarStore store(r.dir.path() / "cal.db");
    EXPECT_EQ(store.eventCount(), 13);
    EXPECT_EQ(store.categories().size(), 4u);
}

TEST(RenderMode, APictureThatCannotBeWrittenIsNamedAndFailsTheRun) {
    test::ProgramFolder r;
    std::ofstream(r.dir.path() / "taken") << "a file, not a folder";
    const test::ProgramRun run = r.run({QStringLiteral("--render"), QStringLiteral("taken/out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find("Rendered to"), std::string::npos);
    EXPECT_NE(run.err.find("Could not write " +
                           (r.dir.path() / "taken" / "out" / "month-darkTransparent.png").string()),
              std::string::npos)
        << run.err;
}

} // namespace
} // namespace harbinet
