// The pane of one source on the accounts tab: whether its events show, its account (a sign-in
// form, or the account it is signed in to with "Sign Out"), which of its calendars take part,
// how often it syncs, "Sync Now" with the run's progress, and its last sync and error.
//
// The tab makes one pane per selected source and hands it each newer copy of that source
// after the model reloads its sources; the pane's own state (what was typed, the busy flag,
// the message, the calendar list) lives as long as the pane. Every change goes through the
// application model or its store.
//
// Threads: GUI thread only. A sign-in's exchange with its service runs on a worker of the
// model (SignInWork) and its end comes back to the GUI thread; the source is updated then even
// when the pane was closed meanwhile (SourceAccount), and a closed pane is never touched.
#pragma once

#include "App/Model/SignInWork.h"
#include "Features/Accounts/AccountsContext.h"
#include "Records/Source.h"
#include "Records/SourceCalendar.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace harbinet {

class SourcePane final : public QWidget {
    Q_OBJECT
public:
    // `context` must outlive the pane.
    SourcePane(const AccountsContext& context, Source source, QWidget* parent = nullptr);

    const Source& source() const { return source_; }
    // A newer copy of the same source (the model reloaded its sources).
    void setSource(Source source);

    // What the account forms hold (read by tests).
    bool busy() const { return busy_; }
    const std::optional<QString>& message() const { return message_; }
    const std::vector<SourceCalendar>& calendars() const { return calendars_; }

    // Whether the form's action may start for the kind with these texts: Kestrune needs both
    // texts, monday.com the token, Act! the address, database and user (not the password).
    struct Fields {
        QString email;
        QString password;
        QString actURL;
        QString actDB;
    };
    static bool canStart(SourceKind kind, const Fields& fields, bool busy);

private:
    // ---- Building (SourcePane.cpp) ------------------------------------------------------
    void buildHead(QVBoxLayout* layout);
    void buildSync(QVBoxLayout* layout);
    void showSource();
    void reloadCalendars();
    void showCalendars();
    void showProgress();
    void setCalendarIncluded(const SourceCalendar& calendar, bool included);

    // ---- The account section (SourcePaneAccount.cpp) -----------------------------------
    void showAccount();
    void buildSignedIn(QFormLayout* form, const QString& label);
    void buildKestrune(QFormLayout* form);
    void buildMonday(QFormLayout* form);
    void buildAct(QFormLayout* form);
    void buildOutlook(QFormLayout* form);
    void buildAppleCalendar(QFormLayout* form);
    void buildOAuth(QFormLayout* form);
    QLineEdit* addField(QFormLayout* form, const QString& label, QString Fields::*field, bool secret);
    QWidget* actionRow(QPushButton* button, const QString& link, const std::string& address);
    void refreshActions();
    void setBusy(bool busy);
    void setMessage(std::optional<QString> message);

    void kestruneSignIn();
    void mondaySignIn();
    void actSignIn();
    void oauthSignIn();
    void signOut();
    // Runs `work` on a worker of the model, then records its outcome on the source and calls
    // `succeeded` (only while the pane lives) with it; a failure shows its text as the message.
    void runSignIn(std::function<SignInOutcome()> work, std::function<void(const SignInOutcome&)> succeeded);
    SignInServices services() const;

    const AccountsContext& context_;
    Source source_;
    Fields fields_;
    bool busy_ = false;
    std::optional<QString> message_;
    std::vector<SourceCalendar> calendars_;
    bool syncRunning_ = false; // the source's sync ran at the last progress report
    // The account section is rebuilt only when what it shows changes, so typing survives.
    std::optional<std::pair<bool, std::string>> accountShown_;

    QCheckBox* enabled_ = nullptr;
    QGroupBox* accountBox_ = nullptr;
    QWidget* accountContent_ = nullptr;
    QPushButton* action_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QGroupBox* calendarsBox_ = nullptr;
    QWidget* calendarsContent_ = nullptr;
    QGroupBox* syncBox_ = nullptr;
    QComboBox* interval_ = nullptr;
    QPushButton* syncNow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QLabel* lastSyncLabel_ = nullptr;
    QLabel* lastSync_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* messageLabel_ = nullptr;
};

} // namespace harbinet
