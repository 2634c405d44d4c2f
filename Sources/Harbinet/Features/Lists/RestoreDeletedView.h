// The content of the "restore" window: the events the user deleted, most recently deleted
// first, each with a Restore button. A deleted series comes back with its detached
// occurrences, so those are not listed.
//
// The list is read when the view is shown and after each Restore, not when events are deleted
// elsewhere while the window is open.
#pragma once

#include "Records/CalendarEvent.h"

#include <QWidget>
#include <cstdint>
#include <vector>

class QStackedLayout;

namespace harbinet {

class EventEditing;
class ModelServices;
class ContentUnavailable;
class ListRows;

class RestoreDeletedView final : public QWidget {
    Q_OBJECT

public:
    RestoreDeletedView(ModelServices& model, EventEditing& editing, QWidget* parent = nullptr);
    RestoreDeletedView(const RestoreDeletedView&) = delete;
    RestoreDeletedView& operator=(const RestoreDeletedView&) = delete;

    const std::vector<CalendarEvent>& items() const { return items_; }
    // Reads the deleted events again.
    void reload();
    // Undeletes the event with its detached occurrences (through the model, which rebuilds
    // and syncs), then reads the list again.
    void restore(std::int64_t eventId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    ModelServices& model_;
    EventEditing& editing_;
    QStackedLayout* stack_ = nullptr;
    ContentUnavailable* empty_ = nullptr;
    ListRows* list_ = nullptr;
    std::vector<CalendarEvent> items_;
    bool shownOnce_ = false;
};

} // namespace harbinet
