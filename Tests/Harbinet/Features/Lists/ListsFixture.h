// The alarm fixture (a model on a temporary database, the clock at 2024-03-20 13:00 in Berlin,
// the real alarm scheduler) with the editor openings of the list views recorded, and helpers
// to find what a view shows.
#pragma once

#include "Features/Lists/ContentUnavailable.h"
#include "Features/Lists/ListRows.h"
#include "QtSupport/AlarmFixture.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QStackedLayout>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// gtest prints texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace harbinet::test {

struct Opened {
    std::int64_t eventId = 0;
    std::optional<Instant> instanceStart;
    friend bool operator==(const Opened&, const Opened&) = default;
};

struct ListsFixture : AlarmFixture {
    // What the list views pass to the editor.
    std::function<void(const CalendarEvent&, std::optional<Instant>)> openEditor() {
        return [this](const CalendarEvent& event, std::optional<Instant> start) {
            opened.push_back({event.id(), start});
        };
    }
    std::vector<Opened> opened;
};

// The empty state a view shows now, or null when it shows its list.
inline ContentUnavailable* shownEmptyState(QWidget& view) {
    for (auto* stack : view.findChildren<QStackedLayout*>()) {
        if (auto* empty = qobject_cast<ContentUnavailable*>(stack->currentWidget())) {
            return empty;
        }
    }
    return nullptr;
}

// The rows a view lists, in list order.
inline std::vector<QWidget*> listedRows(QWidget& view) {
    auto* list = view.findChild<ListRows*>();
    return list != nullptr ? list->rows() : std::vector<QWidget*>{};
}

inline QString labelText(QWidget& row, const QString& name) {
    auto* label = row.findChild<QLabel*>(name);
    return label != nullptr ? label->text() : QString();
}

inline void click(QWidget& row, const QString& button) {
    auto* found = row.findChild<QAbstractButton*>(button);
    ASSERT_NE(found, nullptr) << button.toStdString();
    found->click();
}

// Saves a render of `view` when HARBINET_RENDER_DIR names a folder (for looking at by eye).
inline QImage render(QWidget& view, const QString& name) {
    QImage image = view.grab().toImage();
    const QString dir = qEnvironmentVariable("HARBINET_RENDER_DIR");
    if (!dir.isEmpty()) {
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    return image;
}

} // namespace harbinet::test
