// The accounts tab's list, add menu and removal; see AccountsTab.h.
#include "Features/Accounts/AccountsTab.h"

#include "App/Model/ModelServices.h"
#include "App/Model/SourceAccount.h"
#include "App/Model/SourceOperations.h"
#include "App/Model/UserAlerts.h"
#include "App/UI/MonthIcons.h"
#include "App/UI/QtText.h"
#include "Features/Accounts/AccountTexts.h"
#include "Features/Accounts/PaneStyle.h"
#include "Features/Accounts/SourcePane.h"
#include "Records/LocalSource.h"
#include "Records/SourceKind.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace harbinet {
namespace {

constexpr int listMinWidth = 200;
constexpr int listMaxWidth = 240;
constexpr int paneMinWidth = 360;
constexpr int symbolWidth = 18;

QIcon symbolIcon(std::string_view symbol, const QColor& color, qreal devicePixelRatio) {
    return QIcon(monthIcons::pixmap(qtText(symbol), color, 16, devicePixelRatio));
}

// One row of the list: the kind's symbol, the name with the account below it, and the orange
// mark of a failed sync.
QWidget* sourceRow(const Source& source, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* symbol = new QLabel(row);
    symbol->setFixedWidth(symbolWidth);
    symbol->setPixmap(monthIcons::pixmap(qtText(sourceKind::symbol(source.kind)),
                                         row->palette().color(QPalette::WindowText), 16,
                                         row->devicePixelRatioF()));
    layout->addWidget(symbol);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(paneStyle::plain(qtText(source.displayName), row));
    if (!source.account.empty()) {
        QLabel* account = paneStyle::plain(qtText(source.account), row);
        paneStyle::makeCaption(account);
        names->addWidget(account);
    }
    layout->addLayout(names);
    layout->addStretch(1);
    if (source.lastError) {
        auto* mark = new QLabel(row);
        mark->setObjectName(QStringLiteral("errorMark"));
        mark->setPixmap(monthIcons::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                           paneStyle::warning(), 14, row->devicePixelRatioF()));
        layout->addWidget(mark);
    }
    return row;
}

} // namespace

AccountsTab::AccountsTab(AccountsContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);

    auto* left = new QWidget(splitter);
    left->setMinimumWidth(listMinWidth);
    left->setMaximumWidth(listMaxWidth);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    list_ = new QListWidget(left);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(list_);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 6, 6, 6);
    const QColor ink = palette().color(QPalette::WindowText);
    auto* add = new QToolButton(left);
    add->setObjectName(QStringLiteral("add"));
    add->setIcon(symbolIcon("plus", ink, devicePixelRatioF()));
    add->setAutoRaise(true);
    add->setPopupMode(QToolButton::InstantPopup);
    addMenu_ = new QMenu(add);
    for (SourceKind kind : accountTexts::addMenuKinds) {
        // Display names hold "&" ("Act!" does not, but names are data): doubled, never a mnemonic.
        QAction* action = addMenu_->addAction(
            qtText(accountTexts::addMenuLabel(kind)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(!accountTexts::unavailableHere(kind));
        connect(action, &QAction::triggered, this, [this, kind] { this->add(kind); });
    }
    add->setMenu(addMenu_);
    remove_ = new QToolButton(left);
    remove_->setObjectName(QStringLiteral("remove"));
    remove_->setText(QStringLiteral("\u2212"));
    remove_->setAutoRaise(true);
    connect(remove_, &QToolButton::clicked, this, [this] { removeSelected(); });
    bar->addWidget(add);
    bar->addWidget(remove_);
    bar->addStretch(1);
    column->addLayout(bar);

    right_ = new QStackedWidget(splitter);
    right_->setMinimumWidth(paneMinWidth);
    empty_ = paneStyle::plain(QStringLiteral("Choose a source"), right_);
    static_cast<QLabel*>(empty_)->setAlignment(Qt::AlignCenter);
    right_->addWidget(empty_);
    splitter->addWidget(left);
    splitter->addWidget(right_);
    splitter->setStretchFactor(1, 1);

    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (showingSources_) {
            return;
        }
        QListWidgetItem* item = row >= 0 ? list_->item(row) : nullptr;
        select(item ? std::optional<std::string>(item->data(Qt::UserRole).toString().toStdString())
                    : std::nullopt);
    });
    connect(&context_.sources, &SourceOperations::sourcesChanged, this, [this] { showSources(); });
    showSources();
}

void AccountsTab::showSources() {
    showingSources_ = true;
    list_->clear();
    for (const Source& source : context_.sources.list()) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, qtText(source.id));
        QWidget* row = sourceRow(source, list_);
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
        if (selection_ && *selection_ == source.id) {
            list_->setCurrentItem(item);
        }
    }
    showingSources_ = false;
    showPane();
}

void AccountsTab::select(const std::optional<std::string>& sourceId) {
    selection_ = sourceId;
    showingSources_ = true;
    list_->setCurrentRow(-1);
    for (int row = 0; row < list_->count(); ++row) {
        if (sourceId && list_->item(row)->data(Qt::UserRole).toString().toStdString() == *sourceId) {
            list_->setCurrentRow(row);
        }
    }
    showingSources_ = false;
    showPane();
}

void AccountsTab::showPane() {
    refreshRemoveButton();
    const Source* shown = nullptr;
    if (selection_) {
        for (const Source& source : context_.sources.list()) {
            if (source.id == *selection_) {
                shown = &source;
                break;
            }
        }
    }
    if (!shown) {
        if (pane_) {
            right_->removeWidget(pane_);
            pane_->deleteLater();
            pane_ = nullptr;
        }
        right_->setCurrentWidget(empty_);
        return;
    }
    // The same source keeps its pane (and what was typed there); another one gets a new pane.
    if (pane_ && pane_->source().id == shown->id) {
        pane_->setSource(*shown);
        return;
    }
    if (pane_) {
        right_->removeWidget(pane_);
        pane_->deleteLater();
    }
    pane_ = new SourcePane(context_, *shown, right_);
    right_->addWidget(pane_);
    right_->setCurrentWidget(pane_);
}

void AccountsTab::refreshRemoveButton() {
    remove_->setEnabled(selection_ && *selection_ != localSourceId);
}

void AccountsTab::add(SourceKind kind) {
    const Source added = context_.sources.addSource(kind, std::string());
    select(added.id);
}

void AccountsTab::removeSelected() {
    if (!selection_ || *selection_ == localSourceId) {
        return;
    }
    // A source with nothing unsent goes at once; one holding local changes not sent yet asks
    // first, as signing out does, since removing it deletes them.
    if (const std::size_t unsent = sourceAccount::unsentEdits(context_.model, *selection_); unsent > 0) {
        const auto& sources = context_.sources.list();
        const auto it = std::find_if(sources.begin(), sources.end(),
                                     [&](const Source& s) { return s.id == *selection_; });
        std::string name = "this account";
        if (it != sources.end()) {
            name = it->displayName.empty() ? std::string(sourceKind::displayName(it->kind)) : it->displayName;
        }
        if (!context_.model.alerts().ask("Remove " + name + "?",
                                         accountTexts::unsentEditsQuestion(unsent, "Removing the account"),
                                         "Remove", "Cancel")) {
            return;
        }
    }
    QPointer<AccountsTab> tab(this);
    context_.sources.removeSource(*selection_, [tab] {
        if (tab) {
            tab->select(std::string(localSourceId));
        }
    });
}

} // namespace harbinet
