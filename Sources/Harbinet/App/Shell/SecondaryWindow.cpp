// A window of the window manager other than the panel: a decorated top-level window that hosts one
// content view and tells its owner when it closes.
#include "App/Shell/SecondaryWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace harbinet {

SecondaryWindow::SecondaryWindow(const QString& key, QWidget* content)
    : QWidget(nullptr, Qt::Window), key_(key), content_(content ? content : new QWidget) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
}

void SecondaryWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        emit closed(this);
    }
}

} // namespace harbinet
