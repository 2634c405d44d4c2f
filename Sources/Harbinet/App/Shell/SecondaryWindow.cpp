// A window of the window manager other than the panel: a decorated top-level window that hosts one
// content view and tells its owner when it closes.
#include "App/Shell/SecondaryWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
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

void SecondaryWindow::keyPressEvent(QKeyEvent* event) {
    // Reached only when no child took the key: a focused field, an open list or a shortcut of
    // the content's own handles Esc before it comes here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace harbinet
