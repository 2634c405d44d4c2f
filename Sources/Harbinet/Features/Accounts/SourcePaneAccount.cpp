// The source pane's account section: one form per kind with its sign-in, the signed-in row
// with "Sign Out", and the runs of the sign-ins. See SourcePane.h.
#include "App/Model/ModelServices.h"
#include "App/Model/OAuthSignInWork.h"
#include "App/Model/SourceAccount.h"
#include "App/Model/UserAlerts.h"
#include "App/UI/HelpLinks.h"
#include "App/UI/QtText.h"
#include "Features/Accounts/AccountTexts.h"
#include "Features/Accounts/PaneStyle.h"
#include "Features/Accounts/SourcePane.h"
#include "Records/SourceKind.h"
#include "Secrets/SecretKeys.h"
#include "Secrets/SecretStore.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace harbinet {
namespace {

// monday.com's own article on where its API token is found.
constexpr std::string_view mondayTokenHelp =
    "https://support.monday.com/hc/en-us/articles/360005144659-Does-monday-com-have-an-API";

// Spaces, tabs and line breaks trimmed from both ends (a pasted token often carries a line break).
QString trimmed(const QString& value) {
    return value.trimmed();
}

} // namespace

bool SourcePane::canStart(SourceKind kind, const Fields& fields, bool busy) {
    if (busy) {
        return false;
    }
    // A field of spaces is as empty as none. A password is taken as typed: spaces are characters
    // of it.
    const auto filled = [](const QString& value) { return !value.trimmed().isEmpty(); };
    switch (kind) {
    case SourceKind::kestrune:
        return filled(fields.email) && !fields.password.isEmpty();
    case SourceKind::monday:
        return filled(fields.password);
    case SourceKind::actCloud:
        return filled(fields.actURL) && filled(fields.actDB) && filled(fields.email);
    default:
        return true;
    }
}

void SourcePane::showAccount() {
    const bool connected = sourceAccount::isConnected(source_, context_.model.secrets());
    const std::pair<bool, std::string> shown{connected, source_.account};
    if (accountShown_ == shown) {
        return;
    }
    accountShown_ = shown;
    if (accountContent_) {
        accountContent_->hide();
        accountContent_->deleteLater();
    }
    action_ = nullptr;
    spinner_ = nullptr;
    accountContent_ = new QWidget(accountBox_);
    auto* form = new QFormLayout(accountContent_);
    form->setContentsMargins(0, 0, 0, 0);
    // Fields take the pane's width; a long label puts its field on the row below.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // Above the message, which stays under the action.
    static_cast<QVBoxLayout*>(accountBox_->layout())->insertWidget(0, accountContent_);

    if (connected) {
        buildSignedIn(form, source_.kind == SourceKind::monday ? QStringLiteral("Signed in")
                                                               : QStringLiteral("Signed in as"));
        return;
    }
    switch (source_.kind) {
    case SourceKind::kestrune:
        buildKestrune(form);
        break;
    case SourceKind::monday:
        buildMonday(form);
        break;
    case SourceKind::actCloud:
        buildAct(form);
        break;
    case SourceKind::outlookMac:
        buildOutlook(form);
        break;
    case SourceKind::eventKit:
        buildAppleCalendar(form);
        break;
    case SourceKind::local:
        form->addRow(paneStyle::plain(QStringLiteral("Not available yet."), accountContent_));
        break;
    default:
        buildOAuth(form);
        break;
    }
    refreshActions();
}

void SourcePane::buildSignedIn(QFormLayout* form, const QString& label) {
    const QString account = source_.account.empty() ? QStringLiteral("Signed in") : qtText(source_.account);
    QLabel* value = paneStyle::plain(account, accountContent_);
    value->setObjectName(QStringLiteral("account"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    // Without an account name (HubSpot records none) the value says it all: not "Signed in as
    // Signed in".
    if (account == QStringLiteral("Signed in")) {
        form->addRow(value);
    } else {
        form->addRow(label, value);
    }
    auto* signOut = new QPushButton(QStringLiteral("Sign Out"), accountContent_);
    signOut->setObjectName(QStringLiteral("signOut"));
    connect(signOut, &QPushButton::clicked, this, [this] { this->signOut(); });
    form->addRow(signOut);
}

QLineEdit* SourcePane::addField(QFormLayout* form, const QString& label, QString Fields::*field,
                                bool secret) {
    auto* edit = new QLineEdit(accountContent_);
    edit->setText(fields_.*field);
    if (secret) {
        edit->setEchoMode(QLineEdit::Password);
    }
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& value) {
        fields_.*field = value;
        refreshActions();
    });
    form->addRow(label, edit);
    return edit;
}

QWidget* SourcePane::actionRow(QPushButton* button, const QString& link, const std::string& address) {
    auto* row = new QWidget(accountContent_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    button->setParent(row);
    button->setObjectName(QStringLiteral("action"));
    action_ = button;
    spinner_ = new QProgressBar(row);
    spinner_->setRange(0, 0); // no known end: a busy bar
    spinner_->setFixedWidth(48);
    spinner_->setTextVisible(false);
    layout->addWidget(button);
    layout->addWidget(spinner_);
    layout->addStretch(1);
    if (!link.isEmpty()) {
        auto* linkButton = new QPushButton(link, row);
        linkButton->setFlat(true);
        linkButton->setCursor(Qt::PointingHandCursor);
        connect(linkButton, &QPushButton::clicked, this, [this, address] { context_.openURL(address); });
        layout->addWidget(linkButton);
    }
    return row;
}

void SourcePane::buildKestrune(QFormLayout* form) {
    addField(form, QStringLiteral("Kestrune email"), &Fields::email, false)
        ->setObjectName(QStringLiteral("email"));
    addField(form, QStringLiteral("Password"), &Fields::password, true)
        ->setObjectName(QStringLiteral("password"));
    auto* button = new QPushButton(QStringLiteral("Sign In"));
    connect(button, &QPushButton::clicked, this, [this] { kestruneSignIn(); });
    form->addRow(actionRow(button, QStringLiteral("What's Kestrune?"), std::string(HelpLinks::kestruneInfo)));
    form->addRow(
        paneStyle::note(QStringLiteral("Kestrune carries Act!, GoldMine, Outlook and Tovarine calendars that "
                                       "Quillmoor sends from your PC."),
                        accountContent_));
}

void SourcePane::buildMonday(QFormLayout* form) {
    addField(form, QStringLiteral("monday.com API token"), &Fields::password, true)
        ->setObjectName(QStringLiteral("password"));
    auto* button = new QPushButton(QStringLiteral("Connect"));
    connect(button, &QPushButton::clicked, this, [this] { mondaySignIn(); });
    form->addRow(actionRow(button, QStringLiteral("Where's my token?"), std::string(mondayTokenHelp)));
    form->addRow(paneStyle::note(
        QStringLiteral(
            "In monday.com: your avatar \u203A Developers \u203A My access tokens. Choose the calendar "
            "boards "
            "below after connecting: a board needs a date column titled Start Time (optional: End Time, "
            "Location, Comments, Status, Type), as Quillmoor uses."),
        accountContent_));
}

void SourcePane::buildAct(QFormLayout* form) {
    // What was typed before (kept in the keyring, not secret) fills the fields again, after a
    // sign-out or a restart; the password never.
    const std::pair<QString Fields::*, const char*> kept[] = {
        {&Fields::actURL, "actUrl"}, {&Fields::actDB, "actDb"}, {&Fields::email, "user"}};
    for (const auto& [field, name] : kept) {
        if ((fields_.*field).isEmpty()) {
            fields_.*field = qtText(context_.model.secrets().get(secretKeys::key(source_.id, name)).value_or(""));
        }
    }
    // Labels above their fields, so each field has the pane's width: an address is long.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    addField(form, QStringLiteral("Act! web address (\u2026/act.web.api)"), &Fields::actURL, false)
        ->setObjectName(QStringLiteral("actURL"));
    addField(form, QStringLiteral("Database name"), &Fields::actDB, false)
        ->setObjectName(QStringLiteral("actDB"));
    addField(form, QStringLiteral("User name"), &Fields::email, false)
        ->setObjectName(QStringLiteral("email"));
    addField(form, QStringLiteral("Password"), &Fields::password, true)
        ->setObjectName(QStringLiteral("password"));
    auto* button = new QPushButton(QStringLiteral("Sign In"));
    connect(button, &QPushButton::clicked, this, [this] { actSignIn(); });
    form->addRow(actionRow(button, QString(), {}));
}

void SourcePane::buildOutlook(QFormLayout* form) {
    // One plain line: the check, the automation settings and the other system's steps have
    // nothing to reach here. A Microsoft 365 source reaches the same calendars.
    QLabel* why = paneStyle::plain(QStringLiteral("Outlook for Mac ") +
                                       qtText(*accountTexts::unavailableHere(SourceKind::outlookMac)) +
                                       QStringLiteral(". Add the account as Microsoft 365 instead."),
                                   accountContent_);
    why->setWordWrap(true);
    form->addRow(why);
}

void SourcePane::buildAppleCalendar(QFormLayout* form) {
    // Linux has no system calendar store, so access is always off; the privacy settings button
    // and the access request have nothing to open here.
    QLabel* why = paneStyle::plain(QStringLiteral("Apple Calendar ") +
                                       qtText(*accountTexts::unavailableHere(SourceKind::eventKit)) + '.',
                                   accountContent_);
    why->setWordWrap(true);
    form->addRow(why);
}

void SourcePane::buildOAuth(QFormLayout* form) {
    auto* button = new QPushButton(qtText(accountTexts::oauthButton(source_.kind)));
    connect(button, &QPushButton::clicked, this, [this] { oauthSignIn(); });
    form->addRow(actionRow(button, QString(), {}));
    form->addRow(paneStyle::note(qtText(accountTexts::oauthNote(source_.kind)), accountContent_));
}

void SourcePane::refreshActions() {
    if (action_) {
        action_->setEnabled(canStart(source_.kind, fields_, busy_));
    }
    if (spinner_) {
        spinner_->setVisible(busy_);
    }
}

void SourcePane::setBusy(bool busy) {
    busy_ = busy;
    refreshActions();
}

void SourcePane::setMessage(std::optional<QString> message) {
    message_ = std::move(message);
    messageLabel_->setText(message_.value_or(QString()));
    messageLabel_->setVisible(message_.has_value());
}

SignInServices SourcePane::services() const {
    const ConnectorFactory& factory = context_.model.connectorFactory();
    return {&factory, context_.model.sharedSecrets(), factory.transport(), factory.endpoints()};
}

void SourcePane::runSignIn(std::function<SignInOutcome()> work,
                           std::function<void(const SignInOutcome&)> succeeded) {
    setBusy(true);
    setMessage(std::nullopt);
    QPointer<SourcePane> pane(this);
    const AccountsContext::Opener openURL = context_.openURL;
    // The model records the end on the source whether or not the pane is still open.
    sourceAccount::signIn(
        context_.model, context_.sources, source_.id, std::move(work),
        [pane, openURL, succeeded = std::move(succeeded)](const sourceAccount::SignInEnd& end) {
            if (!end.outcome && end.subscriptionRequired) {
                openURL(std::string(HelpLinks::kestruneInfo));
            }
            if (!pane) {
                return;
            }
            if (end.outcome) {
                if (end.outcome->message) {
                    pane->setMessage(qtText(*end.outcome->message));
                }
                if (succeeded) {
                    succeeded(*end.outcome);
                }
            } else {
                pane->setMessage(qtText(accountTexts::inWords(end.error)));
            }
            pane->setBusy(false);
            // A sign-in that failed after storing tokens leaves the source signed in.
            pane->showAccount();
        });
}

void SourcePane::kestruneSignIn() {
    const std::string email = fields_.email.toStdString();
    const std::string password = fields_.password.toStdString();
    // The clear password is kept nowhere: only its digest is stored, by the work.
    fields_.password.clear();
    if (auto* field = accountContent_->findChild<QLineEdit*>(QStringLiteral("password"))) {
        field->clear();
    }
    const SignInServices with = services();
    const Source source = source_;
    runSignIn([=] { return signInWork::kestrune(with, source, email, password); }, {});
}

void SourcePane::mondaySignIn() {
    const std::string token = trimmed(fields_.password).toStdString();
    const SignInServices with = services();
    const Source source = source_;
    runSignIn([=] { return signInWork::monday(with, source, token); },
              [this](const SignInOutcome&) { fields_.password.clear(); });
}

void SourcePane::actSignIn() {
    const std::string url = fields_.actURL.toStdString();
    const std::string database = fields_.actDB.toStdString();
    const std::string user = fields_.email.toStdString();
    const std::string password = fields_.password.toStdString();
    const SignInServices with = services();
    const Source source = source_;
    runSignIn([=] { return signInWork::act(with, source, url, database, user, password); },
              [this](const SignInOutcome&) { fields_.password.clear(); });
}

void SourcePane::oauthSignIn() {
    OAuthSignInWork work{services(),          source_, context_.browser, {}, context_.hubspotTimeout,
                         context_.hubspotPoll};
    // HubSpot's page is opened from the worker; opening an address belongs to the GUI thread.
    const AccountsContext::Opener openURL = context_.openURL;
    work.open = [openURL](const std::string& address) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [openURL, address] { openURL(address); }, Qt::QueuedConnection);
    };
    runSignIn([work = std::move(work)] { return work.run(); }, {});
}

void SourcePane::signOut() {
    ModelServices& model = context_.model;
    if (const std::size_t unsent = sourceAccount::unsentEdits(model, source_.id); unsent > 0) {
        const std::string name = source_.displayName.empty()
                                     ? std::string(sourceKind::displayName(source_.kind))
                                     : source_.displayName;
        if (!model.alerts().ask("Sign out of " + name + "?", accountTexts::unsentEditsQuestion(unsent),
                                "Sign Out", "Cancel")) {
            return;
        }
    }
    std::function<void()> done;
    if (source_.kind == SourceKind::actCloud) {
        // Signing out forgets the keyring items; the address, database and user name are not
        // secret and are what the user would type again, so they are kept for the next sign-in.
        std::vector<std::pair<std::string, std::string>> kept;
        const std::pair<QString Fields::*, const char*> names[] = {
            {&Fields::actURL, "actUrl"}, {&Fields::actDB, "actDb"}, {&Fields::email, "user"}};
        for (const auto& [field, name] : names) {
            const std::string key = secretKeys::key(source_.id, name);
            if (auto value = model.secrets().get(key)) {
                // The form shown after the sign-out takes them at once; the keyring after it.
                fields_.*field = qtText(*value);
                kept.emplace_back(key, *value);
            }
        }
        std::shared_ptr<SecretStore> secrets = model.sharedSecrets();
        done = [secrets, kept] {
            for (const auto& [key, value] : kept) {
                secrets->set(value, key);
            }
        };
    }
    sourceAccount::signOut(model, context_.sources, source_.id, std::move(done));
}

} // namespace harbinet
