// The widgets that go on paper: the month grid in its printing mode on a 1000 x 760 page and
// the day view in its printing mode on a 640 x 900 page, both black on white whatever the
// theme or the desktop's colours. The pages are laid out but never shown.
#pragma once

#include "App/Shell/PrintPage.h"
#include "Features/Month/MonthContext.h"

#include <QWidget>
#include <memory>

namespace harbinet::printPages {

std::unique_ptr<QWidget> build(const PrintPage& page, MonthContext context);

} // namespace harbinet::printPages
