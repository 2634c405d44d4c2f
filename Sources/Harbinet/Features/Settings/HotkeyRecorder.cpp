// The hot-key recorder. See HotkeyRecorder.h.
#include "Features/Settings/HotkeyRecorder.h"

#include "App/Desktop/GlobalHotKey.h"
#include "App/Desktop/HotKeyCodes.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace harbinet {

HotkeyRecorder::~HotkeyRecorder() {
    stop();
}

void HotkeyRecorder::start(Done done) {
    done_ = std::move(done);
    if (!recording_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
        recording_ = true;
    }
}

void HotkeyRecorder::stop() {
    if (recording_) {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeEventFilter(this);
        }
        recording_ = false;
    }
}

std::optional<HotkeyRecorder::Recorded> HotkeyRecorder::recorded(int qtKey, Qt::KeyboardModifiers modifiers) {
    const std::uint32_t mask = GlobalHotKey::storedModifiers(modifiers);
    const auto* key = hotKeyCodes::findQtKey(qtKey);
    if (mask == 0 || key == nullptr) {
        return std::nullopt;
    }
    return Recorded{key->code, mask};
}

bool HotkeyRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed, so no shortcut fires; the key press that follows comes here too.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto* press = static_cast<QKeyEvent*>(event);
    if (const auto result = recorded(press->key(), press->modifiers())) {
        stop();
        if (done_) {
            auto done = std::move(done_);
            done_ = {};
            done(*result);
        }
    }
    return true;
}

} // namespace harbinet
