// One page of the list that follows a printed month: the events its cells had no room for, under
// a heading per day, in three columns. Each line is a time (or "All day") and a subject, after
// the event's emoji; the subjects of a job start at one offset, so the columns line up from page
// to page.
//
// The emoji are drawn once per job as images and placed as such, as the month's chips place
// theirs: a colour emoji font has bitmaps, not outlines, so as text it would print as blank
// space (a PDF embeds outlines), and every layout of it decodes its bitmap anew, which made a
// list whose every line has an emoji several times slower to write.
//
// The page paints its lines itself: a heavy month lists thousands of events over hundreds of
// pages, and a widget per line made laying the job out take seconds and hundreds of megabytes.
// It is no widget either: a print lays the pages out and draws them on a worker thread, where a
// painter may draw into a picture, an image or a printer (never a widget). Every part of it may
// be made and used on any thread, one thread at a time.
// Subjects come from other people's calendars and are drawn as plain text.
#pragma once

#include "App/UI/EmojiImages.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace harbinet {

// A line of the list: a day's heading (its text alone), or an event's time, emoji and subject.
struct OverflowLine {
    QString time;
    QString text;
    bool heading = false;
    QString emoji = {}; // before the subject; none when empty
    friend bool operator==(const OverflowLine&, const OverflowLine&) = default;
};

class OverflowPage final {
public:
    // Where a job's lines go on its pages, from the page size and the fonts.
    struct Metrics {
        QSize size;
        QColor paper;
        QColor ink;
        QFont title;
        QFont body;
        QFont heading;
        int lineHeight = 0;
        int perColumn = 1;
        int columnWidth = 0;
        int subjectOffset = 0; // from a column's left edge: past the widest time of the job
        // The job's emoji, drawn once, in the body's font and the ink.
        std::shared_ptr<const std::map<QString, emojiImages::DrawnImage>> emoji;
    };
    static constexpr int columns = 3;
    static constexpr int margin = 24;
    static constexpr int titleHeight = 40;

    // The metrics of a job whose lines are `lines`, on pages of `size` drawn in `font`, in the
    // colours of paper.
    static Metrics metricsFor(const std::vector<OverflowLine>& lines, QSize size, const QFont& font);
    // How many lines one page holds.
    static int linesPerPage(const Metrics& metrics) { return metrics.perColumn * columns; }

    // A line as placed on the page: where its time, emoji and text begin (their baselines' left
    // end), and its text as it fits the room left (cut with an ellipsis), worked out when the
    // page is made so that writing the page only draws.
    struct Placed {
        OverflowLine line;
        QPointF timeAt;
        std::optional<QPointF> emojiAt; // none when the line has no emoji or no room for it
        QPointF textAt;
        double width = 0; // the room for the text
        QString shown;
    };

    OverflowPage(const QString& title, std::vector<OverflowLine> lines, const Metrics& metrics);

    const QString& title() const { return title_; }
    const std::vector<Placed>& placed() const { return placed_; }
    QSize size() const { return metrics_.size; }

    // Draws the page, its paper first, at the painter's origin in page points.
    void paint(QPainter& painter) const;

private:
    QString title_;
    Metrics metrics_;
    std::vector<Placed> placed_;
};

} // namespace harbinet
