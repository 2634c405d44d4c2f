// Guards the in-app sign-in window as the program runs it: `harbinet --sign-in-window` started
// for real on a private X server (see with-xvfb.sh), against provider pages served on
// 127.0.0.1. A click that redirects to the redirect URI is caught before anything loads there,
// hands back the whole callback address and leaves no copy of the code on disk; the window is
// titled after the service and offers no minimise button; closing it cancels; a page that
// cannot be reached, a page that never finishes loading and a sign-in nobody finishes each end
// with a plain sentence at their limits (shortened here).
#include "Features/SignIn/SignInWindowProcess.h"
#include "Features/SignIn/WebViewSignIn.h"
#include "Support/MockHttpServer.h"
#include "Support/TempDir.h"
#include "Sync/Contract/SyncError.h"
#include "X11Peer.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

TEST(SignInWindowTexts, EngineErrorsReadAsPlainSentences) {
    struct Case {
        int netError;
        const char* text;
    };
    const Case cases[] = {
        {.netError = -102, .text = "Could not connect to the server."}, // connection refused
        {.netError = -105, .text = "A server with the specified hostname could not be found."},
        {.netError = -7, .text = "The request timed out."},
        {.netError = -101, .text = "The network connection was lost."}, // connection reset
        {.netError = -200, .text = "The certificate for this server is invalid."},
        {.netError = -299, .text = "The certificate for this server is invalid."},
        {.netError = -300, .text = "The page could not be loaded."}, // invalid URL
        {.netError = -199, .text = "The page could not be loaded."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebViewSignIn::loadFailureText(c.netError), c.text) << c.netError;
    }
}

#ifdef HARBINET_PROGRAM

constexpr char code[] = "c0de-4711-kept-nowhere";

// The provider's pages. "/authorize/click" clicks its own "Allow" link once loaded, as a user
// would, and "/consent" answers with the provider's 302 to the redirect URI, cacheable as some
// providers send it.
test::ScriptedReply html(std::string body) {
    test::ScriptedReply reply;
    reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    reply.body = "<!doctype html><html><head><title>Provider</title></head><body>"
                 "<a id=\"allow\" href=\"/consent\">Allow</a>" +
                 std::move(body) + "</body></html>";
    return reply;
}

void serveProvider(test::MockHttpServer& provider, const std::string& redirect) {
    test::ScriptedReply hanging = html("");
    hanging.delay = 10min; // cut short when the server stops
    test::ScriptedReply consent;
    consent.status = 302;
    consent.headers = {{"Location", redirect + "?code=" + code + "&state=st-9"},
                       {"Cache-Control", "private, max-age=600"}};
    provider.on("GET", "/authorize/click",
                html("<script>window.addEventListener('load',"
                     "function(){document.getElementById('allow').click();});</script>"));
    provider.on("GET", "/authorize/wait", html(""));
    provider.on("GET", "/authorize/never", hanging);
    provider.on("GET", "/consent", consent);
}

// Whether any file below `folder` holds `text`.
bool anyFileHolds(const std::filesystem::path& folder, const std::string& text) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error || !it->is_regular_file(error)) {
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(text) != std::string::npos) {
            ADD_FAILURE() << it->path() << " holds " << text;
            return true;
        }
    }
    return false;
}

struct WindowCase {
    const char* name;
    const char* service;
    const char* page; // a path of the provider; nullptr: an address nothing listens at
    std::chrono::milliseconds pageLoad = 60s;
    std::chrono::milliseconds signIn = 120s;
    bool close = false; // closed from outside, as a window manager's close button does
    // "caught <query>" (the callback is the redirect URI followed by it), else the error's kind
    // ("unauthorized" or "server") and text.
    const char* outcome;
};

const WindowCase windowCases[] = {
    {.name = "ClickRedirectsToTheRedirectUri",
     .service = "Microsoft",
     .page = "/authorize/click",
     .outcome = "caught ?code=c0de-4711-kept-nowhere&state=st-9"},
    {.name = "ClosingTheWindow",
     .service = "Salesforce",
     .page = "/authorize/wait",
     .close = true,
     .outcome = "unauthorized Sign-in was cancelled."},
    {.name = "PageThatCannotLoad",
     .service = "Zoho CRM",
     .page = nullptr,
     .outcome = "server Couldn't load Zoho CRM sign-in: could not connect to the server."},
    {.name = "PageThatNeverFinishesLoading",
     .service = "Microsoft",
     .page = "/authorize/never",
     .pageLoad = 3s,
     .outcome = "server Couldn't load Microsoft sign-in: the request timed out."},
    {.name = "SignInNobodyFinishes",
     .service = "Salesforce",
     .page = "/authorize/wait",
     .signIn = 8s,
     .outcome = "unauthorized Sign-in timed out."},
};

class SignInWindow : public testing::TestWithParam<WindowCase> {
protected:
    SignInWindow() {
        // The window process inherits this environment: the private X server, every folder it
        // writes in below `dir`, and a web engine that reaches no address but 127.0.0.1 (every
        // other goes to a proxy that is not there) and runs no background traffic.
        qputenv("QT_QPA_PLATFORM", "xcb");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            qputenv(name, QByteArray::fromStdString(dir.path().string()));
        }
        qputenv("HBT_DB_PATH", QByteArray::fromStdString(dir.file("cal.db")));
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--proxy-server=http://127.0.0.1:9 --proxy-bypass-list=127.0.0.1 "
                "--disable-background-networking --disable-component-update "
                "--dns-prefetch-disable --no-pings --disable-breakpad");
        // The web engine deletes some of its objects through a base without a virtual destructor
        // and leaves its own allocations at exit; both are its own, so the sanitizer's checks of
        // those two are off for the window process only.
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":new_delete_type_mismatch=0:detect_leaks=0");
    }

    test::TempDir dir;
};

TEST_P(SignInWindow, EndsWithItsOneOutcome) {
    const WindowCase& c = GetParam();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through Tests/Support/with-xvfb.sh";
    test::MockHttpServer callbackSite; // would record the redirect had it loaded
    callbackSite.on("GET", ".*", test::ScriptedReply::text("landed"));
    const std::string redirect = callbackSite.url("/oauth/callback");
    test::MockHttpServer provider;
    serveProvider(provider, redirect);
    std::string url = provider.url(c.page != nullptr ? c.page : "/");
    if (c.page == nullptr) {
        provider.stop(); // nothing listens at its port any more
    }

    std::optional<test::X11Peer::Window> window;
    std::optional<test::X11Peer::MotifHints> hints;
    std::atomic<bool> ended = false;
    std::thread user([&] {
        if (!c.close) {
            return;
        }
        // The window may be made anew once its web view asks for an OpenGL surface, and a close
        // sent to the first one is lost with it: the user closes whichever is shown until the
        // sign-in has ended.
        test::X11Peer peer;
        while (!ended) {
            if (auto shown = peer.waitForWindow("Sign in", 1s)) {
                window = shown;
                hints = peer.motifHints(shown->id);
                peer.requestClose(shown->id);
            }
            std::this_thread::sleep_for(500ms);
        }
    });

    std::string outcome;
    try {
        const SignInRedirect caught = signInWindowProcess::run(
            {.serviceName = c.service, .redirect = redirect, .url = url, .limits = {c.pageLoad, c.signIn}},
            QStringLiteral(HARBINET_PROGRAM));
        EXPECT_EQ(caught.redirectURI, redirect);
        outcome = caught.callback.starts_with(redirect) ? "caught " + caught.callback.substr(redirect.size())
                                                        : "caught elsewhere: " + caught.callback;
    } catch (const SyncError& error) {
        const bool server = error.kind() == SyncError::Kind::server;
        outcome = std::string(server ? "server " : "unauthorized ") + error.errorDescription();
    }
    ended = true;
    user.join();

    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(callbackSite.requestCount(), 0u) << "the redirect URI was loaded";
    EXPECT_FALSE(anyFileHolds(dir.path(), code));
    if (c.close) {
        ASSERT_TRUE(window) << "no sign-in window appeared";
        EXPECT_EQ(window->title, std::string("Sign in to ") + c.service);
        ASSERT_TRUE(hints) << "the window set no Motif hints";
        EXPECT_TRUE(hints->flags & test::X11Peer::functionsFlag);
        EXPECT_EQ(hints->functions & test::X11Peer::minimizeFunction, 0u) << "a minimise button is offered";
        EXPECT_EQ(hints->decorations & test::X11Peer::minimizeDecoration, 0u);
        EXPECT_NE(hints->functions & test::X11Peer::closeFunction, 0u);
        EXPECT_NE(hints->functions & test::X11Peer::resizeFunction, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SignInWindow, testing::ValuesIn(windowCases),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                             return std::string(info.param.name);
                         });

#endif // HARBINET_PROGRAM

} // namespace
} // namespace harbinet
