// The content of the "search" window: a search field over every stored event (not only the
// loaded months) and the matches, latest start first; a match opens in the event editor.
//
// The search runs on each change of the text, synchronously, once the text has two
// user-perceived characters; the store matches it as a substring of subject, note and
// location and takes it only as a bound value. Repeating series are found once each and
// detached occurrences as events of their own.
//
// From the keyboard: Return in the field opens the first match, Down moves to the matches,
// where Up and Down walk the rows and Return opens the one with the focus.
#pragma once

#include "Records/CalendarEvent.h"
#include "Util/Instant.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QStackedLayout;

namespace harbinet {

class ModelServices;
class ContentUnavailable;
class ListRows;

class SearchView final : public QWidget {
    Q_OBJECT

public:
    using OpenEditor = std::function<void(const CalendarEvent&, std::optional<Instant>)>;

    SearchView(ModelServices& model, OpenEditor openEditor, QWidget* parent = nullptr);
    SearchView(const SearchView&) = delete;
    SearchView& operator=(const SearchView&) = delete;

    QString text() const;
    // Types into the field (runs the search as a keystroke would).
    void setText(const QString& text);
    const std::vector<CalendarEvent>& results() const { return results_; }
    // The editor on a result's stored event itself (a series, not one of its occurrences).
    void open(const CalendarEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(const QString& text);
    void rebuild();

    ModelServices& model_;
    OpenEditor openEditor_;
    QLineEdit* field_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    ContentUnavailable* typeToSearch_ = nullptr;
    ContentUnavailable* noMatches_ = nullptr;
    ListRows* list_ = nullptr;
    std::vector<CalendarEvent> results_;
};

} // namespace harbinet
