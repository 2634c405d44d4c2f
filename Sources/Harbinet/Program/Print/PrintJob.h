// The pages of one print job as drawing commands that any thread may put on paper: a page laid
// out as widgets (the month grid, the day timeline) is recorded on the GUI thread when it is
// added; the list that follows a busy month is drawn from its lines straight onto the paper (a
// recording would store each of its emoji images again for every line).
// Made on the GUI thread, then read by one thread at a time (the one writing the job).
#pragma once

#include "Program/Print/OverflowPage.h"

#include <QPicture>
#include <QSize>
#include <vector>

class QPainter;
class QWidget;

namespace harbinet {

class PrintJob final {
public:
    // Records `page` (laid out, never shown) as it draws now. GUI thread.
    void addRecorded(const QWidget& page);
    void addOverflow(std::vector<OverflowPage> pages);

    int pageCount() const { return static_cast<int>(recorded_.size() + overflow_.size()); }
    QSize pageSize(int page) const;
    // Draws page `page` (0 ... pageCount() - 1) at the painter's origin in page points.
    void paint(int page, QPainter& painter) const;

private:
    struct Recorded {
        QPicture picture;
        QSize size;
    };
    std::vector<Recorded> recorded_; // before the overflow pages
    std::vector<OverflowPage> overflow_;
};

} // namespace harbinet
