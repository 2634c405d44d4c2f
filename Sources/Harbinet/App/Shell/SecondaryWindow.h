// A window of the window manager other than the panel: a decorated top-level window that
// hosts one content view and tells its owner when it closes. Esc closes it, as it closes a
// dialog, unless the content takes Esc itself (the editor asks before dropping changes).
#pragma once

#include <QString>
#include <QWidget>

namespace harbinet {

class SecondaryWindow final : public QWidget {
    Q_OBJECT

public:
    // `content` may be null: the window then hosts an empty placeholder.
    SecondaryWindow(const QString& key, QWidget* content);

    SecondaryWindow(const SecondaryWindow&) = delete;
    SecondaryWindow& operator=(const SecondaryWindow&) = delete;

    const QString& key() const { return key_; }
    QWidget* content() const { return content_; }

signals:
    // The window accepted a close request; it is hidden and will be deleted by its owner.
    void closed(harbinet::SecondaryWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString key_;
    QWidget* content_ = nullptr;
};

} // namespace harbinet
