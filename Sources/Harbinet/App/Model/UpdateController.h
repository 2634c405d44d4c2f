// The application's update check-in and update button.
//
// Shows the stored answer of the update server (`message`, `available`), asks the server once
// a day, and runs the update button: check, question, download of the installer into the
// Downloads folder, and the file shown in the file manager. The installer itself is never
// opened or run. Network work runs on the owner's worker threads; its results come back to
// the GUI thread through the task scheduler. `changed` is emitted after every change of the
// shown state. The application model owns one and hands it to the views as it is.
//
// Threads: every member is called on the GUI thread.
// Errors: a failed check-in or download is told to the user (the button) or only logged (the
// daily check-in); the stored answer stays.
#pragma once

#include "Sync/Transport/HttpTransport.h"
#include "Updates/UpdateCheck.h"
#include "Util/Instant.h"

#include <QObject>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace harbinet {

class Preferences;
class SettingsStore;
class TaskScheduler;
class UserAlerts;
class WorkerThreads;

class UpdateController final : public QObject {
    Q_OBJECT
public:
    struct Setup {
        int build = 1001;
        // None: the live transport, whose transfers `abort` ends.
        HttpTransport transport;
        // The check-in and installer addresses; empty: the maker's servers.
        std::string checkinAddress;
        std::string downloadAddress;
        // Where the update button saves the installer; empty: the user's Downloads folder.
        std::filesystem::path downloadFolder;
        // Shows a saved installer to the user; none: the file manager opens its folder.
        std::function<void(const std::filesystem::path&)> revealDownload;
    };
    struct Services {
        std::function<Instant()> clock;
        std::shared_ptr<TaskScheduler> scheduler;
        std::shared_ptr<UserAlerts> alerts;
        WorkerThreads& workers;
    };

    // The answer is kept in `preferences`' settings file.
    UpdateController(Setup setup, const Preferences& preferences, Services services,
                     QObject* parent = nullptr);
    ~UpdateController() override;
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // The check-in with the running build over the preferences file.
    UpdateCheck& check() const { return *updates_; }

    const std::string& message() const { return message_; }
    bool available() const { return available_; }
    // True while the update button's work runs; a press meanwhile does nothing.
    bool busy() const { return busy_; }
    void setState(std::string message, bool available, bool busy);

    // The daily check-in: when the last attempt is more than a day old (strictly), asks the
    // server on a worker thread; then, on the GUI thread, `refresh`. One at a time.
    void checkIn();
    // `message` and `available` from the stored answer.
    void refresh();
    // The update button: unless a newer build is already known, checks in and asks whether to
    // download it; downloads the installer and shows it, or tells why it failed.
    void buttonClicked();
    // Ends a check-in or download under way at once with `cancelled` (live transport only).
    void abort();

signals:
    // After every change of `message`, `available` or `busy`.
    void changed();

private:
    void askToDownload(UpdateCheck::CheckResult result);
    void download();
    void finishButton();

    int build_;
    Services services_;
    std::shared_ptr<std::atomic<bool>> abort_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<SettingsStore> answerStore_;
    std::unique_ptr<UpdateCheck> updates_;
    std::filesystem::path downloadFolder_;
    std::function<void(const std::filesystem::path&)> revealDownload_;
    bool checkInRunning_ = false;

    std::string message_;
    bool available_ = false;
    bool busy_ = false;
};

} // namespace harbinet
