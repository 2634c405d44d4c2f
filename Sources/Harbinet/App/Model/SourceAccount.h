// What the accounts tab changes on a source when its account is connected or let go: the end
// of a sign-in, and the sign-out. The pane starts these; they work on the application model
// alone, so they finish the same way whether or not the pane is still open.
//
// Threads: every function is called on the GUI thread. `signOut` does its slow part (the
// connector's sign-out, the keyring, the wait for the source's sync under way) on a worker of
// the model and comes back to the GUI thread to clear the source.
#pragma once

#include "App/Model/SignInWork.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace harbinet {

class ModelServices;
class SecretStore;
class SourceOperations;
struct Source;

namespace sourceAccount {

// Whether the pane shows the source as signed in rather than its form: a Kestrune source with
// its user name and digest stored, a monday.com source with its token, an Act! source with its
// password, each with an account text; an OAuth source with an account text or a stored
// refresh token. Apple Calendar, Outlook for Mac and the local source never are.
bool isConnected(const Source& source, const SecretStore& secrets);

// How a sign-in ended, carried from the worker to the GUI thread.
struct SignInEnd {
    std::optional<SignInOutcome> outcome; // none: it failed
    std::string error;                    // the failure's text for the user
    bool subscriptionRequired = false;    // the service refused an account without a subscription
};

// Runs a sign-in's `work` (SignInWork, OAuthSignInWork) on a worker of the model; back on the
// GUI thread records its end on the source (recordSignIn, else recordFailedSignIn), then hands
// the end to `ended`, whether or not the pane that started it is still open.
void signIn(ModelServices& model, SourceOperations& sources, const std::string& sourceId,
            std::function<SignInOutcome()> work, std::function<void(const SignInEnd&)> ended);

// A sign-in that went through: the source's `account` becomes `account` and its last error is
// cleared, the model reloads its sources and its connectors, and a sync of the source starts.
// A source that is gone, or whose removal is under way, is left alone and the credentials the
// sign-in stored are forgotten again, so a late sign-in never brings a source back. Returns
// whether the source was updated.
bool recordSignIn(ModelServices& model, SourceOperations& sources, const std::string& sourceId,
                  const std::string& account);

// A sign-in that failed after it may have stored something (a user name, tokens): the model's
// connectors follow what the keyring holds now, so the pane and the sync engine agree. For a
// source that is gone or being removed, the credentials are forgotten instead.
void recordFailedSignIn(ModelServices& model, SourceOperations& sources, const std::string& sourceId);

// The source's events with changes not sent yet (deletions included).
std::size_t unsentEdits(ModelServices& model, const std::string& sourceId);

// Lets the source's account go: its connector is unregistered and signed out, its eleven
// keyring items deleted (never the shared Kestrune device id); once its sync under way has
// ended, its account, sync state and last error are emptied and every event of the source is
// deleted. The source stays with its calendars, switch and interval. `done` runs on the GUI thread at the
// end. Nothing is asked here: the caller asks before unsent edits are lost.
void signOut(ModelServices& model, SourceOperations& sources, const std::string& sourceId,
             std::function<void()> done = {});

} // namespace sourceAccount
} // namespace harbinet
