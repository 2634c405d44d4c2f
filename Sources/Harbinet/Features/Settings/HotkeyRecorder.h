// Captures the next key pressed with a modifier as the new global hot key.
//
// While recording, an application-wide event filter takes every key press (and the shortcut
// check that precedes it) before any window sees it: Escape, Return, Tab and the application's
// own shortcuts included. A press with at least one of Ctrl, Alt, Shift or Super whose key
// the hot-key table knows (A–Z, 0–9, Space, F1–F6) ends the recording and hands over the
// stored key code and modifier mask; any other press is swallowed and recording goes on.
// There is no time limit and no cancel key; destroying the recorder ends it.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

namespace harbinet {

class HotkeyRecorder final : public QObject {
    Q_OBJECT

public:
    struct Recorded {
        std::uint32_t code;
        std::uint32_t modifiers;
        friend bool operator==(const Recorded&, const Recorded&) = default;
    };
    using Done = std::function<void(Recorded)>;

    explicit HotkeyRecorder(QObject* parent = nullptr) : QObject(parent) {}
    ~HotkeyRecorder() override;

    // Starts recording; `done` runs once, after the filter is removed.
    void start(Done done);
    void stop();
    bool isRecording() const { return recording_; }

    // The stored form of a press, or none when it records nothing.
    static std::optional<Recorded> recorded(int qtKey, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool recording_ = false;
    Done done_;
};

} // namespace harbinet
