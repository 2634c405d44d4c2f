// The widgets that go on paper: the month grid in its printing mode on a 1000 x 760 page and the
// day view in its printing mode on a 640 x 900 page, both black on white whatever the theme or the
// desktop's colours.
#include "Features/Print/PrintPages.h"

#include "App/UI/PaperPalette.h"
#include "Features/Day/DayView.h"
#include "Features/Month/MonthGrid.h"

#include <QVBoxLayout>

namespace harbinet::printPages {

std::unique_ptr<QWidget> build(const PrintPage& page, MonthContext context) {
    auto sheet = std::make_unique<QWidget>();
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->setPalette(paperPalette());
    sheet->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(sheet.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The page keeps its size even when the content asks for more (many printed hours of short
    // rows): what does not fit is cut at the bottom rather than shrinking the whole page.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    if (page.kind == PrintPage::Kind::month) {
        layout->addWidget(new MonthGrid(context, true));
        sheet->resize(PrintPage::monthWidth, PrintPage::monthHeight);
    } else {
        // The day's natural height, centred on the page.
        layout->addStretch(1);
        layout->addWidget(new DayView(context, page.day, true, page.startHour, page.hours));
        layout->addStretch(1);
        sheet->resize(PrintPage::dayWidth, PrintPage::dayHeight);
    }
    // Lay the page out now: it is rendered without ever being shown.
    sheet->ensurePolished();
    layout->activate();
    return sheet;
}

} // namespace harbinet::printPages
