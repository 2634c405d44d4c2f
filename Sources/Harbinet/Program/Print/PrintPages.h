// The widgets that go on paper: the month grid in its printing mode under the month's title on
// a 1000 x 760 page, and the day view in its printing mode on a 640 x 900 page, both black on
// white whatever the theme or the desktop's colours. On paper no "+N more" can be opened, so the
// events that did not fit their day's cell follow the month on pages of their own, listed by
// day. The pages are laid out but never shown.
#pragma once

#include "App/Month/MonthContext.h"
#include "App/Shell/PrintPage.h"
#include "Program/Print/OverflowPage.h"

#include <QWidget>
#include <memory>
#include <vector>

namespace harbinet::printPages {

// The first (for a day, the only) page of the job.
std::unique_ptr<QWidget> build(const PrintPage& page, MonthContext context);

// The events the cells of `first` (a month page from `build`) had no room for, day by day under a
// heading: each occurrence once (one spanning several days under the first day it was left out),
// and no day whose events its cell shows in full.
std::vector<OverflowLine> overflowLines(const QWidget& first, MonthContext context);

// The pages after `first`: its overflow lines in columns (OverflowPage); none when every event
// fitted.
std::vector<std::unique_ptr<QWidget>> overflowPages(const QWidget& first, MonthContext context);

} // namespace harbinet::printPages
