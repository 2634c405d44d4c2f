// The editor's last rows: categories, "Private" and "Completed", "Show as" and "Calendar".
//
// The calendar list reads every enabled source's calendars from the store, so it is rebuilt
// only when the sources changed (`sourcesChanged`) or the draft moved to another calendar; the
// other rows only when their own values or the form's setting changed.
#pragma once

#include "Features/Editor/EditorContext.h"
#include "Features/Editor/EditorState.h"

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;

namespace harbinet {

class CategoryPicker;

class EditorDetailsSection final : public QWidget {
    Q_OBJECT

public:
    EditorDetailsSection(EditorContext context, EditorState& state, QWidget* parent = nullptr);

    QFormLayout* form() const { return form_; }
    bool refresh();
    void invalidate();
    // The model's sources changed: the calendar list and the category menu's state follow.
    void sourcesChanged();

signals:
    void edited();

private:
    struct ShownCalendars {
        std::uint64_t sourcesGeneration = 0;
        std::string value;
        friend bool operator==(const ShownCalendars&, const ShownCalendars&) = default;
    };
    struct ShownRows {
        std::uint64_t sourcesGeneration = 0;
        std::string sourceId;
        std::vector<std::string> categories;
        bool isPrivate = false;
        bool completed = false;
        int busyStatus = 0;
        int editScreenFormat = 0;
        friend bool operator==(const ShownRows&, const ShownRows&) = default;
    };

    void buildFlags();
    void buildChoices();
    bool refreshRows();
    bool refreshCalendars();

    EditorContext context_;
    EditorState& state_;
    QFormLayout* form_ = nullptr;
    CategoryPicker* categories_ = nullptr;
    QCheckBox* private_ = nullptr;
    QCheckBox* completed_ = nullptr;
    QComboBox* showAs_ = nullptr;
    QComboBox* calendar_ = nullptr;
    std::uint64_t sourcesGeneration_ = 0;
    std::optional<ShownCalendars> shownCalendars_;
    std::optional<ShownRows> shownRows_;
    bool refreshing_ = false;
};

} // namespace harbinet
