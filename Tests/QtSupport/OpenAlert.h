// Reads a modal message box while it is up, for tests of the code that opens and waits on one
// (QMessageBox::exec): the texts of its labels and the format each is read in, then closes it.
// Offscreen platform, GUI thread.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <vector>

namespace harbinet::test {

struct AlertLabel {
    QString text;
    Qt::TextFormat format;
};

// Runs `open`, which must show a modal QMessageBox and wait for it; gives the box's labels that
// hold text (none when no box came up within about five seconds) and closes it unanswered.
template <typename Open> std::vector<AlertLabel> labelsOfAlert(Open&& open) {
    std::vector<AlertLabel> labels;
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            if (++tries > 500) {
                poll.stop();
            }
            return;
        }
        poll.stop();
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                labels.push_back({label->text(), label->textFormat()});
            }
        }
        box->reject();
    });
    poll.start(10);
    open();
    return labels;
}

} // namespace harbinet::test
