// What the sign-in window and the browser function work with, named through the model: the
// browser contract an OAuth sign-in calls (SignInBrowser), the loopback listener for the
// user's own browser, the match of a provider's redirect, and the errors a sign-in ends with
// (SyncError for a refusal, a time-out or a closed window; SyncStopped when the application
// quits). The views include this header, never the sync's own, so the walls keep them off
// the sync engine and its connectors.
#pragma once

#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/OAuth/LoopbackSignIn.h"
#include "Sync/OAuth/RedirectMatch.h"
#include "Sync/OAuth/SignInBrowser.h"
