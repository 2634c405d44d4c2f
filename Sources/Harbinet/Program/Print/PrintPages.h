// The widgets that go on paper: the month grid in its printing mode under the month's title on
// a 1000 x 760 page, and the day view in its printing mode on a 640 x 900 page, both black on
// white whatever the theme or the desktop's colours. On paper no "+N more" can be opened, so the
// events that did not fit their day's cell follow the month on pages of their own, listed by
// day. The month's page is laid out (never shown) on the GUI thread; the list, which a heavy
// month makes hundreds of pages long, is made from a request taken from that page and may be
// laid out on any thread.
#pragma once

#include "App/Month/MonthContext.h"
#include "App/Shell/PrintPage.h"
#include "Program/Print/OverflowPage.h"
#include "Program/Print/OverflowRequest.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace harbinet::printPages {

// The first (for a day, the only) page of the job.
std::unique_ptr<QWidget> build(const PrintPage& page, MonthContext context);

// What the list after `first` (a month page from `build`) is made from. GUI thread.
OverflowRequest overflowRequest(const QWidget& first, MonthContext context);

// The events the cells of the request's page had no room for, day by day under a heading: each
// occurrence once (one spanning several days under the first day it was left out), and no day
// whose events its cell shows in full. Any thread; `stopped`, asked after each day, ends the
// list early (what it holds then is not to be printed).
std::vector<OverflowLine> overflowLines(const OverflowRequest& request,
                                        const std::function<bool()>& stopped = {});

// The list's lines in columns, on pages of the month page's size; none when there are no lines.
// Any thread.
std::vector<OverflowPage> overflowPages(const OverflowRequest& request, std::vector<OverflowLine> lines);

// Both of the above at once, on the GUI thread.
std::vector<OverflowLine> overflowLines(const QWidget& first, MonthContext context);
std::vector<OverflowPage> overflowPages(const QWidget& first, MonthContext context);

} // namespace harbinet::printPages
