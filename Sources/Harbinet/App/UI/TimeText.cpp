// Times of day as the calendar shows them on chips, in the day view, in the tray popup and in
// alarm notifications.
#include "App/UI/TimeText.h"

#include <cstdio>

namespace harbinet::timeText {

namespace {

std::string removeAll(std::string text, const std::string& piece) {
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
        text.erase(at, piece.size());
    }
    return text;
}

} // namespace

std::string format(int hour, int minute, bool use24Hour, bool shortForm) {
    char buffer[32];
    if (use24Hour) {
        std::snprintf(buffer, sizeof buffer, "%d:%02d", hour, minute);
        return buffer;
    }
    const int clockHour = hour % 12 == 0 ? 12 : hour % 12;
    const bool pm = hour >= 12;
    const char* symbol = shortForm ? (pm ? "p" : "a") : (pm ? "PM" : "AM");
    std::snprintf(buffer, sizeof buffer, "%d:%02d %s", clockHour, minute, symbol);
    if (!shortForm) {
        return buffer;
    }
    return removeAll(removeAll(buffer, ":00 "), " ");
}

} // namespace harbinet::timeText
