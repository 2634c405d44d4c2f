// The update check-in and the update button: the once-a-day rule, the question, the download
// and its failure. See UpdateController.h.
#include "App/Model/UpdateController.h"

#include "App/Model/TaskScheduler.h"
#include "App/Model/UserAlerts.h"
#include "App/Model/WorkerThreads.h"
#include "App/Preferences/PreferencesSettingsStore.h"
#include "App/UI/AppLog.h"
#include "App/UI/HelpLinks.h"
#include "Sync/Transport/HTTP.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QString>
#include <QUrl>
#include <chrono>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace harbinet {
namespace {

// The check-in asks the server at most once in this interval (strictly longer).
constexpr std::chrono::seconds checkInInterval{86400};
// The update button tells "couldn't check" when no answer came within this time: the
// check-in's own time limit.
constexpr std::chrono::seconds buttonCheckLimit{15};

// The product's download page as the failure alert names it: its host and "/mac", no scheme.
std::string downloadPage() {
    std::string_view site = HelpLinks::website;
    site.remove_prefix(site.find("//") + 2);
    if (site.ends_with('/')) {
        site.remove_suffix(1);
    }
    return std::string(site) + "/mac";
}

// Opens the folder that holds `file` in the file manager. Only the folder: the installer is
// left for the user to open.
void showInFileManager(const std::filesystem::path& file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
}

} // namespace

UpdateController::UpdateController(Setup setup, const Preferences& preferences, Services services,
                                   QObject* parent)
    : QObject(parent), build_(setup.build), services_(std::move(services)),
      answerStore_(std::make_unique<PreferencesSettingsStore>(preferences)),
      downloadFolder_(std::move(setup.downloadFolder)),
      revealDownload_(setup.revealDownload ? std::move(setup.revealDownload) : showInFileManager) {
    HttpTransport transport = std::move(setup.transport);
    if (!transport) {
        HttpLiveOptions live;
        live.abortFlag = abort_;
        transport = HTTP::makeLive(live);
    }
    updates_ = std::make_unique<UpdateCheck>(
        build_, *answerStore_, std::move(transport),
        setup.checkinAddress.empty() ? std::string(UpdateCheck::checkinURL) : setup.checkinAddress,
        setup.downloadAddress.empty() ? UpdateCheck::downloadURL() : setup.downloadAddress);
}

UpdateController::~UpdateController() = default;

void UpdateController::setState(std::string message, bool available, bool busy) {
    message_ = std::move(message);
    available_ = available;
    busy_ = busy;
    emit changed();
}

void UpdateController::abort() {
    abort_->store(true);
}

void UpdateController::checkIn() {
    if (checkInRunning_) {
        return; // the one under way refreshes the shown text when it ends
    }
    // A failed attempt is recorded too, so a failing server is asked again only after a day.
    if (services_.clock() - updates_->state().lastCheck <= checkInInterval) {
        refresh();
        return;
    }
    checkInRunning_ = true;
    services_.workers.start([this] {
        updates_->check();
        services_.scheduler->post([this] {
            checkInRunning_ = false;
            refresh();
        });
    });
}

void UpdateController::refresh() {
    setState(updates_->message(), updates_->isUpdateAvailable(), busy_);
}

void UpdateController::buttonClicked() {
    if (busy_) {
        return;
    }
    setState(message_, available_, true);
    if (updates_->isUpdateAvailable()) {
        download();
        return;
    }
    setState("Checking for updates…", available_, true);
    // The button does not wait on the transport: a name look-up without a network can take
    // far longer than the request's own time limit. After the limit the user is told, and a
    // late answer is only stored. Whichever comes first ends the wait.
    auto waiting = std::make_shared<bool>(true);
    services_.scheduler->runAfter(buttonCheckLimit, [this, waiting] {
        if (!*waiting) {
            return;
        }
        *waiting = false;
        appLog()->warn("Update check: no answer from the update server within {} s",
                       buttonCheckLimit.count());
        refresh();
        askToDownload({false, false});
    });
    services_.workers.start([this, waiting] {
        const UpdateCheck::CheckResult result = updates_->checkIn();
        services_.scheduler->post([this, result, waiting] {
            refresh();
            if (!*waiting) {
                return;
            }
            *waiting = false;
            if (!result.answered) {
                appLog()->warn("Update check: the update server didn't answer");
            }
            askToDownload(result);
        });
    });
}

void UpdateController::askToDownload(UpdateCheck::CheckResult result) {
    UserAlerts& alerts = *services_.alerts;
    if (!result.answered && !result.newer) {
        // No answer is not "up to date": say that the question could not be asked.
        alerts.show("Harbinet couldn't check for updates.",
                    "The update server didn't answer. Try again later.");
        finishButton();
        return;
    }
    if (!result.newer) {
        alerts.inform("Harbinet is up to date.",
                      "You have build " + std::to_string(build_) + ", the latest.");
        finishButton();
        return;
    }
    const UpdateCheck::State state = updates_->state();
    // The server's text is shown as plain text (the alerts never read markup).
    std::string informative =
        state.umessage.empty() ? "Build " + std::to_string(state.build) + " is ready." : state.umessage;
    informative += "\n\nDownload it now?";
    if (alerts.ask("A new version of Harbinet is available.", informative, "Download", "Not Now")) {
        download();
        return;
    }
    finishButton();
}

void UpdateController::download() {
    setState("Downloading update…", available_, true);
    std::filesystem::path folder = downloadFolder_;
    if (folder.empty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString();
    }
    services_.workers.start([this, folder] {
        std::filesystem::path saved;
        std::string failure;
        try {
            if (folder.empty()) {
                throw std::runtime_error("There is no Downloads folder.");
            }
            // A fresh account may not have its Downloads folder yet.
            std::filesystem::create_directories(folder);
            // The installer is only saved (under a temporary name, renamed when complete) and
            // shown in the file manager below: it is never opened or run from here.
            saved = updates_->download(folder);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        services_.scheduler->post([this, saved, failure] {
            refresh();
            if (failure.empty()) {
                revealDownload_(saved);
            } else {
                services_.alerts->show("The update couldn't be downloaded",
                                       "You can download it from " + downloadPage() + ". (" + failure + ")");
            }
            finishButton();
        });
    });
}

void UpdateController::finishButton() {
    setState(message_, available_, false);
}

} // namespace harbinet
