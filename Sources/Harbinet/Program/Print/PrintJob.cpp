// The pages of one print job (see PrintJob.h).
#include "Program/Print/PrintJob.h"

#include <QPainter>
#include <QWidget>
#include <iterator>

namespace harbinet {

void PrintJob::addRecorded(const QWidget& page) {
    Recorded recorded;
    recorded.size = page.size();
    QPainter recorder(&recorded.picture);
    // QWidget::render is not const, though it changes nothing of a laid-out page.
    const_cast<QWidget&>(page).render(&recorder, QPoint(), QRegion(),
                                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
    recorder.end();
    recorded_.push_back(std::move(recorded));
}

void PrintJob::addOverflow(std::vector<OverflowPage> pages) {
    overflow_.insert(overflow_.end(), std::make_move_iterator(pages.begin()),
                     std::make_move_iterator(pages.end()));
}

QSize PrintJob::pageSize(int page) const {
    const auto index = static_cast<std::size_t>(page);
    return index < recorded_.size() ? recorded_[index].size : overflow_.at(index - recorded_.size()).size();
}

void PrintJob::paint(int page, QPainter& painter) const {
    const auto index = static_cast<std::size_t>(page);
    if (index >= recorded_.size()) {
        overflow_.at(index - recorded_.size()).paint(painter);
        return;
    }
    const QPicture& picture = recorded_[index].picture;
    painter.save();
    // A picture plays back scaled from its own resolution to the device's; undo that, the
    // painter maps page points already.
    if (const QPaintDevice* device = painter.device()) {
        painter.scale(static_cast<double>(picture.logicalDpiX()) / device->logicalDpiX(),
                      static_cast<double>(picture.logicalDpiY()) / device->logicalDpiY());
    }
    painter.drawPicture(0, 0, picture);
    painter.restore();
}

} // namespace harbinet
