// The locale the application's dates and times are written in.
//
// The system's own locale, except the C or POSIX locale of minimal systems and containers:
// its weekday names are digits and its short times carry seconds, so there the texts are
// English with the 24-hour clock without seconds instead.
#pragma once

#include <QLocale>

namespace harbinet::displayLocale {

// The locale the texts use on a system whose locale is `system`.
QLocale forSystem(const QLocale& system);

// Makes `forSystem(QLocale::system())` the default of every QLocale() the views build; called
// once at start, before any window exists.
void install();

} // namespace harbinet::displayLocale
