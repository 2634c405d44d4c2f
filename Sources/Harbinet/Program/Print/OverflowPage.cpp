// A page of the list of events that did not fit a printed month; see OverflowPage.h.
#include "Program/Print/OverflowPage.h"

#include "App/UI/PaperPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <set>

namespace harbinet {

namespace {

constexpr int timeGap = 10;   // between the widest time and the subjects
constexpr int columnGap = 8;  // between a column's text and the next column
constexpr int titleInset = 8; // the title sits a little above the list's margin
// The emoji's images have this many pixels per page point: sharp on paper at printing resolutions.
constexpr double emojiScale = 4;

} // namespace

OverflowPage::Metrics OverflowPage::metricsFor(const std::vector<OverflowLine>& lines, QSize size,
                                               const QFont& font) {
    Metrics metrics;
    metrics.size = size;
    const QPalette paper = paperPalette();
    metrics.paper = paper.color(QPalette::Window);
    metrics.ink = paper.color(QPalette::WindowText);
    metrics.title = font;
    metrics.title.setPixelSize(20);
    metrics.title.setWeight(QFont::DemiBold);
    metrics.body = font;
    metrics.body.setPixelSize(11);
    metrics.heading = metrics.body;
    metrics.heading.setWeight(QFont::DemiBold);
    metrics.lineHeight = std::max(1, static_cast<int>(std::ceil(QFontMetricsF(metrics.heading).lineSpacing())));
    metrics.perColumn = std::max(1, (size.height() - 2 * margin - titleHeight) / metrics.lineHeight);
    metrics.columnWidth = (size.width() - 2 * margin) / columns;
    const QFontMetricsF body(metrics.body);
    // Thousands of lines share a few dozen times: each is measured once.
    std::set<QString> times;
    for (const OverflowLine& line : lines) {
        if (!line.heading) {
            times.insert(line.time);
        }
    }
    double widest = 0;
    for (const QString& time : times) {
        widest = std::max(widest, body.horizontalAdvance(time));
    }
    // An indent under the heading, then the times; never more than half a column.
    const int indent = static_cast<int>(std::ceil(body.horizontalAdvance(QStringLiteral("    "))));
    metrics.subjectOffset =
        std::min(metrics.columnWidth / 2, indent + static_cast<int>(std::ceil(widest)) + timeGap);
    // A calendar has a few dozen emoji at most, whatever the number of its lines.
    auto emoji = std::make_shared<std::map<QString, emojiImages::DrawnImage>>();
    for (const OverflowLine& line : lines) {
        if (!line.emoji.isEmpty() && !emoji->contains(line.emoji)) {
            emoji->emplace(line.emoji,
                           emojiImages::drawImage(line.emoji, metrics.body, metrics.ink, emojiScale));
        }
    }
    metrics.emoji = std::move(emoji);
    return metrics;
}

OverflowPage::OverflowPage(const QString& title, std::vector<OverflowLine> lines, const Metrics& metrics)
    : title_(title), metrics_(metrics) {
    const QFontMetricsF body(metrics.body);
    const QFontMetricsF heading(metrics.heading);
    const int indent = static_cast<int>(std::ceil(body.horizontalAdvance(QStringLiteral("    "))));
    const double space = body.horizontalAdvance(QLatin1Char(' '));
    placed_.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int column = static_cast<int>(i) / metrics.perColumn;
        const int row = static_cast<int>(i) % metrics.perColumn;
        const double left = margin + column * metrics.columnWidth;
        const double top = margin + titleHeight + row * metrics.lineHeight;
        const QFontMetricsF& font = lines[i].heading ? heading : body;
        const double baseline = top + font.ascent();
        Placed placed;
        placed.timeAt = QPointF(left + indent, baseline);
        placed.textAt = QPointF(lines[i].heading ? left : left + metrics.subjectOffset, baseline);
        placed.width =
            std::max(0, static_cast<int>(left + metrics.columnWidth - columnGap - placed.textAt.x()));
        if (!lines[i].emoji.isEmpty() && metrics.emoji) {
            // The emoji and a space, then the subject, as a line of text would hold them; an
            // emoji that leaves no room for a space is left out.
            const auto art = metrics.emoji->find(lines[i].emoji);
            if (art != metrics.emoji->end() && art->second.advance + space <= placed.width) {
                placed.emojiAt = placed.textAt;
                placed.textAt.rx() += art->second.advance + space;
                placed.width -= art->second.advance + space;
            }
        }
        placed.shown = font.elidedText(lines[i].text, Qt::ElideRight, placed.width);
        placed.line = std::move(lines[i]);
        placed_.push_back(std::move(placed));
    }
}

void OverflowPage::paint(QPainter& painter) const {
    painter.fillRect(QRect(QPoint(), metrics_.size), metrics_.paper);
    painter.setPen(metrics_.ink);
    painter.setFont(metrics_.title);
    painter.drawText(QRectF(margin, margin - titleInset, metrics_.size.width() - 2 * margin, titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
    const double ascent = QFontMetricsF(metrics_.body).ascent();
    for (const Placed& placed : placed_) {
        const bool isHeading = placed.line.heading;
        painter.setFont(isHeading ? metrics_.heading : metrics_.body);
        if (!isHeading) {
            painter.drawText(placed.timeAt, placed.line.time);
        }
        if (placed.emojiAt) {
            const QImage& image = metrics_.emoji->at(placed.line.emoji).image;
            painter.drawImage(QRectF(placed.emojiAt->x(), placed.emojiAt->y() - ascent,
                                     image.width() / image.devicePixelRatio(),
                                     image.height() / image.devicePixelRatio()),
                              image);
        }
        painter.drawText(placed.textAt, placed.shown);
    }
}

} // namespace harbinet
