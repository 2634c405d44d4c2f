// The values each number preference may take, both ends included: the lowest and highest
// choice its settings offer ("InactiveOpacity" runs from its "theme's own" -1 to 1).
//
// The settings file is the user's to edit, and an older build may have left anything in it, so
// a stored number is read within its range: an amount outside reads as the nearest end, a
// choice among kinds ("KeepOnTop", "FirstWeekday", the view formats) outside reads as its
// default, and one that is no number (or not finite) as the registered default. The file itself
// is never rewritten.
#pragma once

#include <QString>
#include <QVariant>

namespace harbinet::preferenceRanges {

// `stored`, the stored value of `key`, as it is read: within the key's range when it has one
// (a whole number for an integer key, whose `fallback` is the registered default), else as it
// is.
QVariant bounded(const QString& key, const QVariant& stored, const QVariant& fallback);

} // namespace harbinet::preferenceRanges
