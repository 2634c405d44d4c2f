// The content of the "search" window: a search field over every stored event (not only the loaded
// months) and the matches, latest start first; a match opens in the event editor.
#include "Features/Lists/SearchView.h"

#include "App/Model/EventLookup.h"
#include "App/Model/ModelServices.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "Features/Lists/ContentUnavailable.h"
#include "Features/Lists/ListLogic.h"
#include "Features/Lists/ListRows.h"
#include "Features/Lists/ListStyle.h"
#include "Features/Lists/RowButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace harbinet {

SearchView::SearchView(ModelServices& model, OpenEditor openEditor, QWidget* parent)
    : QWidget(parent), model_(model), openEditor_(std::move(openEditor)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setPlaceholderText(QStringLiteral("Search subject, notes, location"));
    field_->setClearButtonEnabled(true);
    auto* fieldRow = new QHBoxLayout();
    // 30 at the top: the window's title bar sits over the content's top.
    fieldRow->setContentsMargins(12, 30, 12, 8);
    fieldRow->addWidget(field_);
    layout->addLayout(fieldRow);

    auto* body = new QWidget(this);
    stack_ = new QStackedLayout(body);
    typeToSearch_ =
        new ContentUnavailable(QStringLiteral("Type to search"), QStringLiteral("magnifyingglass"), body);
    noMatches_ =
        new ContentUnavailable(QStringLiteral("No matches"), QStringLiteral("magnifyingglass"), body);
    list_ = new ListRows(body);
    stack_->addWidget(typeToSearch_);
    stack_->addWidget(noMatches_);
    stack_->addWidget(list_);
    layout->addWidget(body, 1);

    connect(field_, &QLineEdit::textChanged, this, &SearchView::search);
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (!results_.empty()) {
            open(results_.front());
        }
    });
    field_->installEventFilter(this);
    rebuild();
    setFocusProxy(field_);
}

bool SearchView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && !list_->rows().empty()) {
        list_->rows().front()->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString SearchView::text() const {
    return field_->text();
}

void SearchView::setText(const QString& text) {
    field_->setText(text);
}

void SearchView::open(const CalendarEvent& event) {
    if (openEditor_) {
        openEditor_(event, std::nullopt);
    }
}

void SearchView::search(const QString& text) {
    if (listLogic::searchRuns(text)) {
        results_ = EventLookup(model_).search(text.toStdString(), listLogic::searchLimit);
    } else {
        results_.clear();
    }
    rebuild();
}

void SearchView::rebuild() {
    std::vector<QWidget*> rows;
    rows.reserve(results_.size());
    const QLocale locale;
    const bool use24Hour = model_.preferences().get(pref::use24Hour);
    for (const CalendarEvent& event : results_) {
        auto* row = new RowButton(list_->canvas());
        row->setObjectName(QStringLiteral("resultRow"));
        row->rowLayout()->addWidget(
            listStyle::titleAndCaption(QString::fromStdString(event.subject),
                                       listLogic::searchDetail(event, model_.zone(), locale, use24Hour), row));
        connect(row, &RowButton::clicked, this, [this, event] { open(event); });
        rows.push_back(row);
    }
    list_->setRows(rows);
    if (!results_.empty()) {
        stack_->setCurrentWidget(list_);
    } else if (listLogic::searchRuns(field_->text())) {
        stack_->setCurrentWidget(noMatches_);
    } else {
        stack_->setCurrentWidget(typeToSearch_);
    }
}

} // namespace harbinet
