// A read-only list of the sources, each with its name and kind, in the model's order: what
// the Accounts tab shows until the sources can be managed there. Names come from the user and
// the services and are shown as plain text. Follows the model's source list.
#pragma once

#include <QWidget>

class QListWidget;

namespace harbinet {

class AppModel;

class SourceListPreview final : public QWidget {
    Q_OBJECT

public:
    explicit SourceListPreview(AppModel& model, QWidget* parent = nullptr);

    // The rows as shown: "<name> — <kind>".
    QStringList rows() const;

private:
    void refresh();

    AppModel& model_;
    QListWidget* list_ = nullptr;
};

} // namespace harbinet
