// A page of the list of events that did not fit a printed month; see OverflowPage.h.
#include "Program/Print/OverflowPage.h"

#include "App/UI/PaperPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace harbinet {

namespace {

constexpr int timeGap = 10;   // between the widest time and the subjects
constexpr int columnGap = 8;  // between a column's text and the next column
constexpr int titleInset = 8; // the title sits a little above the list's margin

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
    double widest = 0;
    for (const OverflowLine& line : lines) {
        if (!line.heading) {
            widest = std::max(widest, body.horizontalAdvance(line.time));
        }
    }
    // An indent under the heading, then the times; never more than half a column.
    const int indent = static_cast<int>(std::ceil(body.horizontalAdvance(QStringLiteral("    "))));
    metrics.subjectOffset =
        std::min(metrics.columnWidth / 2, indent + static_cast<int>(std::ceil(widest)) + timeGap);
    return metrics;
}

OverflowPage::OverflowPage(const QString& title, std::vector<OverflowLine> lines, const Metrics& metrics)
    : title_(title), metrics_(metrics) {
    const QFontMetricsF body(metrics.body);
    const int indent = static_cast<int>(std::ceil(body.horizontalAdvance(QStringLiteral("    "))));
    placed_.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int column = static_cast<int>(i) / metrics.perColumn;
        const int row = static_cast<int>(i) % metrics.perColumn;
        const double left = margin + column * metrics.columnWidth;
        const double top = margin + titleHeight + row * metrics.lineHeight;
        const double baseline = top + QFontMetricsF(lines[i].heading ? metrics.heading : metrics.body).ascent();
        Placed placed;
        placed.timeAt = QPointF(left + indent, baseline);
        placed.textAt = QPointF(lines[i].heading ? left : left + metrics.subjectOffset, baseline);
        placed.width = static_cast<int>(left + metrics.columnWidth - columnGap - placed.textAt.x());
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
    const QFontMetricsF body(metrics_.body);
    const QFontMetricsF heading(metrics_.heading);
    for (const Placed& placed : placed_) {
        const bool isHeading = placed.line.heading;
        painter.setFont(isHeading ? metrics_.heading : metrics_.body);
        if (!isHeading) {
            painter.drawText(placed.timeAt, placed.line.time);
        }
        const QFontMetricsF& metrics = isHeading ? heading : body;
        painter.drawText(placed.textAt,
                         metrics.elidedText(placed.line.text, Qt::ElideRight, std::max(0, placed.width)));
    }
}

} // namespace harbinet
