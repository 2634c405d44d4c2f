// The read-only source list. See SourceListPreview.h.
#include "Features/Settings/SourceListPreview.h"

#include "App/Model/AppModel.h"
#include "Store/SourceKind.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace harbinet {

SourceListPreview::SourceListPreview(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("sources"));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(list_);
    connect(&model_, &AppModel::sourcesChanged, this, &SourceListPreview::refresh);
    refresh();
}

QStringList SourceListPreview::rows() const {
    QStringList rows;
    for (int i = 0; i < list_->count(); ++i) {
        rows << list_->item(i)->text();
    }
    return rows;
}

void SourceListPreview::refresh() {
    list_->clear();
    for (const auto& source : model_.sources()) {
        const auto kind = sourceKind::displayName(source.kind);
        // QListWidgetItem text is never read as markup.
        list_->addItem(QString::fromStdString(source.displayName) + QStringLiteral(" \u2014 ") +
                       QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size())));
    }
}

} // namespace harbinet
