// Guards printing: the day page's hours from the report settings, that a printed quiet month and
// a printed day each come out as one PDF page in their orientation, black on white even while
// a dark theme is chosen, and that a busy month is titled and followed by the events its cells
// had no room for, each once, in columns that line up (emoji as one image for the job, long
// subjects cut), a long job only once the user agreed, laid out and written on a worker thread
// as the GUI thread would draw it while the print dialog shows, and a month still loading only
// once its rows are there.
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/PinnedPanel.h"
#include "App/Shell/PrintPage.h"
#include "App/Shell/WindowManager.h"
#include "Features/Day/DayChip.h"
#include "Features/Day/DayWindows.h"
#include "Features/Month/DayCell.h"
#include "Features/Month/EventChip.h"
#include "Features/Month/MonthGrid.h"
#include "Program/Print/OverflowPage.h"
#include "Program/Print/PrintJob.h"
#include "Program/Print/PrintPages.h"
#include "Program/Print/PrintRunner.h"
#include "Program/Print/Printing.h"
#include "Program/Print/WorkAside.h"
#include "QtSupport/FakeMonthModel.h"
#include "Support/TempDir.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

namespace harbinet::test {
namespace {

TEST(PrintPage, DayHoursFromTheReportSettings) {
    const DayKey day = DayKey::from(2026, 12, 15);
    struct Case {
        int start;
        int duration;
        int expectedStart;
        int expectedHours;
    };
    const Case cases[] = {{8, 10, 8, 10}, {30, 10, 23, 10}, {-2, 10, 0, 10},
                          {8, 0, 8, 1},   {8, -5, 8, 1},    {8, 30, 8, 30}};
    for (const Case& c : cases) {
        const PrintPage page = PrintPage::dayPage(day, c.start, c.duration);
        EXPECT_EQ(page.startHour, c.expectedStart) << c.start;
        EXPECT_EQ(page.hours, c.expectedHours) << c.duration;
        EXPECT_FALSE(page.landscape());
    }
    EXPECT_TRUE(PrintPage::month().landscape());
}

// The page boxes of a PDF as Qt writes it (dictionaries stay uncompressed).
struct PdfPages {
    int count = 0;
    double width = 0;
    double height = 0;
};

PdfPages readPdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromLatin1(file.readAll());
    PdfPages pages;
    pages.count = static_cast<int>(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
    const auto box =
        QRegularExpression(
            QStringLiteral("/MediaBox\\s*\\[\\s*([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)"))
            .match(text);
    if (box.hasMatch()) {
        pages.width = box.captured(3).toDouble() - box.captured(1).toDouble();
        pages.height = box.captured(4).toDouble() - box.captured(2).toDouble();
    }
    return pages;
}

EventInstance meeting(DayKey day, int hour) {
    EventInstance i;
    i.id = 7;
    i.eventId = 7;
    i.subject = "Board meeting";
    i.start = day.startIn(Calendar::utc()) + std::chrono::hours{hour};
    i.end = i.start + std::chrono::hours{2};
    i.displayDay = day;
    i.colorInt = 0xFF2F80ED;
    return i;
}

class Printing : public testing::Test {
protected:
    Printing() : prefs_(QString::fromStdString(dir_.file("prefs.ini"))), windows_(prefs_) {
        prefs_.registerDefaults();
        prefs_.set(pref::theme, QStringLiteral("highContrastDark"));
        model_.byDay[day_] = {meeting(day_, 9)};
        registerDayWindows(MonthContext{model_, prefs_, windows_}, {});
    }

    // A white page: the corners are white, and somewhere there is black ink.
    static void expectBlackOnWhite(const QImage& image) {
        ASSERT_FALSE(image.isNull());
        for (const QPoint corner : {QPoint(1, 1), QPoint(image.width() - 2, 1), QPoint(1, image.height() - 2),
                                    QPoint(image.width() - 2, image.height() - 2)}) {
            EXPECT_EQ(image.pixelColor(corner), QColor(Qt::white)) << corner.x() << "," << corner.y();
        }
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; y += 2) {
            for (int x = 0; x < image.width() && !ink; x += 2) {
                ink = image.pixelColor(x, y).lightness() < 60;
            }
        }
        EXPECT_TRUE(ink);
    }

    TempDir dir_;
    Preferences prefs_;
    WindowManager windows_;
    FakeMonthModel model_;
    DayKey day_ = DayKey::from(2026, 12, 15);
};

TEST_F(Printing, MonthIsOneLandscapePage) {
    const QString path = QString::fromStdString(dir_.file("month.pdf"));
    auto runner = std::make_shared<PdfPrintRunner>(path);
    registerPrinting(MonthContext{model_, prefs_, windows_}, runner);
    windows_.printMonth();
    EXPECT_EQ(runner->jobs(), 1);
    const PdfPages pages = readPdf(path);
    EXPECT_EQ(pages.count, 1);
    EXPECT_GT(pages.width, pages.height);

    const auto page = printPages::build(PrintPage::month(), MonthContext{model_, prefs_, windows_});
    EXPECT_EQ(page->size(), QSize(1000, 760));
    expectBlackOnWhite(page->grab().toImage());
}

TEST_F(Printing, DayIsOnePortraitPage) {
    const QString path = QString::fromStdString(dir_.file("day.pdf"));
    auto runner = std::make_shared<PdfPrintRunner>(path);
    registerPrinting(MonthContext{model_, prefs_, windows_}, runner);
    windows_.printDay(day_);
    EXPECT_EQ(runner->jobs(), 1);
    const PdfPages pages = readPdf(path);
    EXPECT_EQ(pages.count, 1);
    EXPECT_LT(pages.width, pages.height);

    const auto page =
        printPages::build(PrintPage::dayPage(day_, 8, 10), MonthContext{model_, prefs_, windows_});
    EXPECT_EQ(page->size(), QSize(640, 900));
    expectBlackOnWhite(page->grab().toImage());
    const QByteArray dir = qgetenv("HBT_RENDER_DIR");
    if (!dir.isEmpty()) {
        page->grab().save(QString::fromUtf8(dir) + "/day-page.png");
        QFile::copy(path, QString::fromUtf8(dir) + "/day.pdf");
        registerPrinting(MonthContext{model_, prefs_, windows_},
                         std::make_shared<PdfPrintRunner>(QString::fromUtf8(dir) + "/month.pdf"));
        windows_.printMonth();
    }
}

TEST_F(Printing, DayPageIsLightUnderADarkDesktopAndShowsEveryChip) {
    for (int i = 0; i < 5; ++i) {
        EventInstance chip = meeting(day_, 0);
        chip.id = 100 + i;
        chip.isAllDay = true;
        chip.isHoliday = i == 0;
        chip.subject = "All day " + std::to_string(i);
        model_.byDay[day_].insert(model_.byDay[day_].begin(), chip);
    }
    const QPalette desktop = QApplication::palette();
    QPalette dark(QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    const auto page =
        printPages::build(PrintPage::dayPage(day_, 8, 10), MonthContext{model_, prefs_, windows_});
    const QImage image = page->grab().toImage();
    QApplication::setPalette(desktop);
    expectBlackOnWhite(image);
    EXPECT_EQ(page->findChildren<DayChip*>().size(), 5);
    EXPECT_TRUE(page->findChildren<QPushButton*>().isEmpty()); // no "+N more", no "Show fewer"

    // Short rows over many hours do not fit: the page keeps its size and cuts the bottom.
    prefs_.set(pref::dayViewInterval, 15);
    const auto tall =
        printPages::build(PrintPage::dayPage(day_, 0, 30), MonthContext{model_, prefs_, windows_});
    EXPECT_EQ(tall->size(), QSize(640, 900));
}

TEST_F(Printing, MonthPageIsTitledAndTheEventsThatDidNotFitFollowOnPagesOfTheirOwn) {
    for (int i = 0; i < 40; ++i) {
        EventInstance busy = meeting(day_, 8);
        busy.id = 200 + i;
        busy.subject = "Call " + std::to_string(i);
        model_.byDay[day_].push_back(busy);
    }
    const MonthContext context{model_, prefs_, windows_};
    const auto page = printPages::build(PrintPage::month(), context);
    const auto labels = page->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const QLabel* l) { return l->text() == QStringLiteral("December 2026"); }));

    // Every event of the busy day is on paper: in its cell or on the list that follows.
    const auto more = printPages::overflowPages(*page, context);
    ASSERT_FALSE(more.empty());
    std::vector<OverflowLine> listed;
    for (const OverflowPage& list : more) {
        EXPECT_EQ(list.size(), QSize(1000, 760));
        EXPECT_EQ(list.title(), QStringLiteral("December 2026: more events"));
        for (const OverflowPage::Placed& placed : list.placed()) {
            listed.push_back(placed.line);
        }
    }
    const auto* cell = [&]() -> DayCell* {
        for (DayCell* c : page->findChild<MonthGrid*>()->cells()) {
            if (c->day() == day_) {
                return c;
            }
        }
        return nullptr;
    }();
    ASSERT_TRUE(cell);
    const auto onList = std::count_if(listed.begin(), listed.end(),
                                      [](const OverflowLine& line) { return line.text.startsWith("Call "); });
    EXPECT_EQ(static_cast<int>(cell->visibleChips().size()) + static_cast<int>(onList), 41);
    EXPECT_NE(std::find(listed.begin(), listed.end(), OverflowLine{.time = "8:00 AM", .text = "Call 39"}),
              listed.end());

    const QString path = QString::fromStdString(dir_.file("busy.pdf"));
    registerPrinting(context, std::make_shared<PdfPrintRunner>(path));
    windows_.printMonth();
    EXPECT_EQ(readPdf(path).count, 1 + static_cast<int>(more.size()));

    // A quiet month is one page, as before.
    model_.byDay[day_].resize(1);
    EXPECT_TRUE(printPages::overflowPages(*printPages::build(PrintPage::month(), context), context).empty());
}

// The list after a month names each occurrence once: one spanning several busy days under the
// first day it was left out, and none of the events a cell shows. Its subjects start at one
// offset, after the widest time, so "All day" and "10:30 AM" lines line up.
TEST_F(Printing, TheListNamesEachEventOnceAndItsColumnsLineUp) {
    EventInstance trip = meeting(day_, 0);
    trip.id = 900;
    trip.eventId = 900;
    trip.subject = "Trip";
    trip.isAllDay = true;
    for (int d = 0; d < 3; ++d) {
        const DayKey day = day_.adding(d);
        for (int i = 0; i < 12; ++i) {
            EventInstance busy = meeting(day, 10);
            busy.id = busy.eventId = 1000 + d * 100 + i;
            busy.start += std::chrono::minutes{30};
            busy.subject = "Call " + std::to_string(d) + "-" + std::to_string(i);
            model_.byDay[day].push_back(busy);
        }
        // Last in the day's rows: never among the chips that fit.
        model_.byDay[day].push_back(trip);
    }
    const MonthContext context{model_, prefs_, windows_};
    const auto page = printPages::build(PrintPage::month(), context);
    const std::vector<OverflowLine> lines = printPages::overflowLines(*page, context);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const OverflowLine& l) { return l.text == "Trip"; }), 1);
    for (const DayCell* cell : page->findChild<MonthGrid*>()->cells()) {
        for (const EventChip* chip : cell->visibleChips()) {
            const QString subject = QString::fromStdString(chip->instance().subject);
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const OverflowLine& l) { return l.text == subject; }),
                      0)
                << subject.toStdString();
        }
    }

    const auto pages = printPages::overflowPages(*page, context);
    ASSERT_EQ(pages.size(), 1u);
    const auto& placed = pages.front().placed();
    std::set<int> subjectColumns;
    for (const OverflowPage::Placed& line : placed) {
        if (!line.line.heading) {
            subjectColumns.insert(static_cast<int>(line.textAt.x()));
        }
    }
    EXPECT_EQ(subjectColumns.size(), 1u); // one column of the list
    const auto allDay = std::find_if(placed.begin(), placed.end(),
                                     [](const OverflowPage::Placed& l) { return l.line.time == "All day"; });
    ASSERT_NE(allDay, placed.end());
    EXPECT_GT(allDay->textAt.x(), allDay->timeAt.x() + QFontMetricsF(page->font()).horizontalAdvance("All"));
}

// The images of a PDF as Qt writes it (an image with transparency is two: its colours and mask).
int pdfImages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return static_cast<int>(file.readAll().count("/Subtype /Image"));
}

// An event's emoji is listed before its subject as the chips show it, and put on paper as an
// image drawn once for the whole job: a colour emoji written as text prints blank, and the
// lines of a busy month would each store their own copy.
TEST_F(Printing, TheListsEmojiGoOnPaperAsOneImageForTheJob) {
    auto busyDays = [&](int days) {
        model_.byDay.clear();
        for (int i = 0; i < days * 80; ++i) {
            EventInstance busy = meeting(day_.adding(i % days), 8);
            busy.id = busy.eventId = 3000 + i;
            busy.subject = "Standup " + std::to_string(i);
            busy.emoji = "\xF0\x9F\x8E\x82"; // a birthday cake
            model_.byDay[busy.displayDay].push_back(busy);
        }
    };
    const MonthContext context{model_, prefs_, windows_};
    busyDays(1);
    const auto page = printPages::build(PrintPage::month(), context);
    const std::vector<OverflowLine> lines = printPages::overflowLines(*page, context);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        OverflowLine{
                            .time = "8:00 AM", .text = "Standup 79", .emoji = QStringLiteral("\U0001F382")}),
              lines.end());

    // The list alone, without the month's page (whose chips are images of their own).
    auto listImages = [&](const char* name) {
        PrintJob job;
        job.addOverflow(printPages::overflowPages(*printPages::build(PrintPage::month(), context), context));
        const QString path = QString::fromStdString(dir_.file(name));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageOrientation(QPageLayout::Landscape);
        PrintRunner::render(job, printer);
        return std::make_pair(readPdf(path).count, pdfImages(path));
    };
    const auto [onePage, oneImages] = listImages("one.pdf");
    busyDays(8);
    const auto [manyPages, manyImages] = listImages("many.pdf");
    EXPECT_EQ(onePage, 1);
    EXPECT_GT(manyPages, 2);
    EXPECT_GT(oneImages, 0);
    EXPECT_EQ(manyImages, oneImages);
}

// A line of the list keeps to its column: a subject too long for the room left is cut with an
// ellipsis, after the emoji when there is one; an emoji is left out of a column too narrow for it.
TEST(OverflowPage, ALineKeepsToItsColumn) {
    const QString longSubject = QStringLiteral("Quarterly planning with every team of the northern region") +
                                QStringLiteral(" and the partners who joined this year");
    const std::vector<OverflowLine> lines = {
        {.time = "9:00 AM", .text = "Lunch", .emoji = QStringLiteral("\U0001F382")},
        {.time = "9:00 AM", .text = longSubject},
        {.time = "9:00 AM", .text = longSubject, .emoji = QStringLiteral("\U0001F382")},
    };
    const QFont font = QApplication::font();
    for (const int width : {1000, 150}) {
        const auto metrics = OverflowPage::metricsFor(lines, QSize(width, 760), font);
        const OverflowPage page(QStringLiteral("March"), lines, metrics);
        const QFontMetricsF body(metrics.body);
        const double columnEnd = OverflowPage::margin + metrics.columnWidth;
        for (const OverflowPage::Placed& placed : page.placed()) {
            SCOPED_TRACE(placed.line.text.toStdString() + " on a page " + std::to_string(width) + " wide");
            EXPECT_LE(placed.textAt.x() + body.horizontalAdvance(placed.shown), columnEnd);
            EXPECT_EQ(placed.shown == placed.line.text, placed.line.text == "Lunch" && width == 1000);
            if (placed.emojiAt) {
                EXPECT_EQ(placed.emojiAt->x(), OverflowPage::margin + metrics.subjectOffset);
                EXPECT_GT(placed.textAt.x(), placed.emojiAt->x());
            }
            EXPECT_EQ(placed.emojiAt.has_value(), !placed.line.emoji.isEmpty() && width == 1000);
        }
    }
}

// A job longer than a few pages is printed only once the user agreed to its number of pages.
TEST_F(Printing, ALongJobSaysHowManyPagesBeforePrinting) {
    for (int i = 0; i < 2000; ++i) {
        EventInstance busy = meeting(day_.adding(i % 20), 8);
        busy.id = busy.eventId = 5000 + i;
        busy.subject = "Call " + std::to_string(i);
        model_.byDay[busy.displayDay].push_back(busy);
    }
    const MonthContext context{model_, prefs_, windows_};
    const int expected = 1 + static_cast<int>(
                                 printPages::overflowPages(*printPages::build(PrintPage::month(), context), context).size());
    ASSERT_GT(expected, PrintRunner::longJob);
    std::vector<int> asked;
    bool agree = false;
    const QString path = QString::fromStdString(dir_.file("long.pdf"));
    auto runner = std::make_shared<PdfPrintRunner>(path);
    registerPrinting(context, runner, [&](int pages) {
        asked.push_back(pages);
        return agree;
    });
    windows_.printMonth();
    EXPECT_EQ(asked, std::vector<int>{expected});
    EXPECT_EQ(runner->jobs(), 0);
    agree = true;
    windows_.printMonth();
    EXPECT_EQ(runner->jobs(), 1);
    EXPECT_EQ(readPdf(path).count, expected);

    // A short job is not asked about.
    model_.byDay.clear();
    windows_.printMonth();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(runner->jobs(), 2);
}

// The drawing commands of a PDF as Qt writes it: every stream but the metadata, which holds the
// time of writing and a new document id.
std::vector<QByteArray> pdfStreams(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = file.readAll();
    std::vector<QByteArray> streams;
    for (qsizetype at = data.indexOf("stream\n"); at >= 0; at = data.indexOf("stream\n", at)) {
        const qsizetype end = data.indexOf("endstream", at);
        if (end < 0) {
            break;
        }
        const QByteArray stream = data.mid(at, end - at);
        if (!stream.contains("xmpmeta")) {
            streams.push_back(stream);
        }
        at = end + 9;
    }
    return streams;
}

// A busy month's list is laid out on a worker thread while the GUI thread answers its events,
// and the pages written beside the event loop are those drawn on the GUI thread.
TEST_F(Printing, ALongJobIsLaidOutAndWrittenBesideTheEventLoopAsTheGuiThreadWouldDrawIt) {
    for (int i = 0; i < 2000; ++i) {
        EventInstance busy = meeting(day_.adding(i % 12), 8 + i % 9);
        busy.id = busy.eventId = 7000 + i;
        busy.subject = "Review " + std::to_string(i);
        model_.byDay[busy.displayDay].push_back(busy);
    }
    // Each day's rows are read only once the GUI thread has answered a timer started after the
    // job: a list laid out on the GUI thread would wait out the deadline instead.
    std::atomic<bool> answered{false};
    std::atomic<bool> readOnWorker{true};
    std::atomic<bool> waitedInVain{false};
    const Qt::HANDLE gui = QThread::currentThreadId();
    model_.onRead = [&](DayKey) {
        readOnWorker = readOnWorker && QThread::currentThreadId() != gui;
        QDeadlineTimer deadline(5000);
        while (!answered && !deadline.hasExpired()) {
            QThread::msleep(1);
        }
        waitedInVain = waitedInVain || !answered;
    };
    const QString threaded = QString::fromStdString(dir_.file("threaded.pdf"));
    auto runner = std::make_shared<PdfPrintRunner>(threaded);
    int asked = 0;
    registerPrinting(MonthContext{model_, prefs_, windows_}, runner, [&](int pages) {
        asked = pages;
        return true;
    });
    QTimer::singleShot(0, [&] { answered = true; });
    windows_.printMonth();
    EXPECT_TRUE(readOnWorker);
    EXPECT_FALSE(waitedInVain);
    ASSERT_GT(asked, PrintRunner::longJob);
    EXPECT_EQ(readPdf(threaded).count, asked);

    model_.onRead = {};
    const MonthContext context{model_, prefs_, windows_};
    PrintJob job;
    const auto first = printPages::build(PrintPage::month(), context);
    job.addRecorded(*first);
    job.addOverflow(printPages::overflowPages(*first, context));
    ASSERT_EQ(job.pageCount(), asked);
    const QString onGui = QString::fromStdString(dir_.file("gui.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(onGui);
        printer.setPageOrientation(QPageLayout::Landscape);
        PrintRunner::render(job, printer);
    }
    const auto want = pdfStreams(onGui);
    EXPECT_GT(want.size(), static_cast<std::size_t>(asked));
    EXPECT_TRUE(pdfStreams(threaded) == want);
}

// A runner that records what it is asked; its dialog answers `accept`.
class AskedRunner final : public PrintRunner {
public:
    std::function<void()> onChoose;
    bool accept = true;
    int chosen = 0;
    std::vector<int> printed; // the pages of each job

    bool choose(QPageLayout::Orientation) override {
        ++chosen;
        if (onChoose) {
            onChoose();
        }
        return accept;
    }
    void print(const PrintJob& job) override { printed.push_back(job.pageCount()); }
};

// The print dialog shows as soon as the month's page is recorded, while the long list is laid
// out on the worker; the question about its length follows once the list is ready. A dialog
// cancelled stops the layout and asks nothing more.
TEST_F(Printing, ThePrintDialogShowsWhileTheListIsLaidOut) {
    for (int i = 0; i < 2000; ++i) {
        EventInstance busy = meeting(day_.adding(i % 12), 8);
        busy.id = busy.eventId = 9000 + i;
        busy.subject = "Sync " + std::to_string(i);
        model_.byDay[busy.displayDay].push_back(busy);
    }
    // A day is read only once the dialog was asked for: a list laid out before the dialog would
    // wait out the deadline instead.
    std::atomic<bool> asked{false};
    std::atomic<bool> waitedInVain{false};
    std::atomic<int> reads{0};
    model_.onRead = [&](DayKey) {
        QDeadlineTimer deadline(5000);
        while (!asked && !deadline.hasExpired()) {
            QThread::msleep(1);
        }
        waitedInVain = waitedInVain || !asked;
        ++reads;
    };
    auto runner = std::make_shared<AskedRunner>();
    runner->onChoose = [&] { asked = true; };
    std::vector<int> questions;
    registerPrinting(MonthContext{model_, prefs_, windows_}, runner, [&](int pages) {
        questions.push_back(pages);
        return true;
    });
    windows_.printMonth();
    EXPECT_FALSE(waitedInVain);
    EXPECT_EQ(runner->chosen, 1);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_GT(questions.front(), PrintRunner::longJob);
    EXPECT_EQ(runner->printed, questions);

    // Cancelled in the dialog: no question, no job, and the layout stops early.
    runner->accept = false;
    asked = false;
    reads = 0;
    runner->onChoose = [&] {
        asked = true;
        QThread::msleep(20); // the layout has begun
    };
    model_.onRead = [&](DayKey) {
        ++reads;
        QThread::msleep(20);
    };
    windows_.printMonth();
    EXPECT_EQ(runner->chosen, 2);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(runner->printed.size(), 1u);
    EXPECT_LT(reads, 12);
}

// A month still loading (its rows far from today being built) is printed once its rows are
// there, not as the empty cells shown meanwhile.
TEST_F(Printing, AMonthStillLoadingIsPrintedOnceItsRowsAreThere) {
    model_.byDay.clear();
    model_.loading_ = true;
    QTimer::singleShot(100, [&] {
        for (int i = 0; i < 40; ++i) {
            EventInstance busy = meeting(day_, 8);
            busy.id = busy.eventId = 400 + i;
            busy.subject = "Call " + std::to_string(i);
            model_.byDay[day_].push_back(busy);
        }
        model_.loading_ = false;
        model_.bumpRevision();
    });
    auto runner = std::make_shared<AskedRunner>();
    registerPrinting(MonthContext{model_, prefs_, windows_}, runner);
    windows_.printMonth();
    ASSERT_EQ(runner->printed.size(), 1u);
    EXPECT_GT(runner->printed.front(), 1); // the month and the events its day had no room for
}

// Work beside the event loop: the poll runs on the GUI thread and stops the work, and a failure
// on the worker comes back as a job not done.
TEST(WorkAside, ThePollStopsTheWorkAndAFailureIsNotDone) {
    const Qt::HANDLE gui = QThread::currentThreadId();
    std::atomic<bool> sawStop{false};
    bool polledOnGui = false;
    const bool done = workAside::run(
        [&](const std::atomic<bool>& stop) {
            QDeadlineTimer deadline(5000);
            while (!stop && !deadline.hasExpired()) {
                QThread::msleep(1);
            }
            sawStop = stop.load();
        },
        [&] {
            polledOnGui = QThread::currentThreadId() == gui;
            return false;
        },
        1);
    EXPECT_FALSE(done);
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(polledOnGui);

    EXPECT_FALSE(workAside::run([](const std::atomic<bool>&) { throw std::runtime_error("disk full"); }));
    int ran = 0;
    EXPECT_TRUE(workAside::run([&](const std::atomic<bool>&) { ++ran; }));
    EXPECT_EQ(ran, 1);
}

TEST_F(Printing, PanelCtrlPAndTheToolbarPrintTheMonth) {
    auto runner = std::make_shared<PdfPrintRunner>(QString::fromStdString(dir_.file("panel.pdf")));
    registerPrinting(MonthContext{model_, prefs_, windows_}, runner);
    windows_.showCalendar();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
    QApplication::sendEvent(windows_.panel(), &press);
    EXPECT_EQ(runner->jobs(), 1);
    // The month toolbar's menu raises the same command.
    emit windows_.panelCommand(panelLogic::Command::PrintMonth);
    EXPECT_EQ(runner->jobs(), 2);
}

} // namespace
} // namespace harbinet::test
