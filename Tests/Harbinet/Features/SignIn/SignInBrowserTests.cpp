// Guards what the browser function does around a sign-in in the user's own browser: once the
// provider has redirected to the loopback listener, the window the sign-in was started from
// comes back to the front, though the browser (here another window) took the focus meanwhile.
#include "Features/SignIn/SignIn.h"
#include "Secrets/MemorySecretStore.h"
#include "Support/MockAuthorizationServer.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/HTTP.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

void processEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20'000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(SignInBrowser, BringsTheStartingWindowBackAfterTheBrowserSignIn) {
    QWidget settings;
    QWidget browserWindow; // stands for the browser, which takes the focus during the sign-in
    settings.show();
    browserWindow.show();
    settings.activateWindow();
    processEventsUntil([&] { return QApplication::activeWindow() == &settings; });
    ASSERT_EQ(QApplication::activeWindow(), &settings);

    test::MockAuthorizationServer provider;
    const LoopbackSignIn::Opener visit = provider.browser();
    bool browserHadTheFocus = false;
    const auto userAgent = [&](const std::string& url) {
        QMetaObject::invokeMethod(
            &browserWindow,
            [&] {
                browserWindow.activateWindow();
                processEventsUntil([&] { return QApplication::activeWindow() == &browserWindow; });
                browserHadTheFocus = QApplication::activeWindow() == &browserWindow;
            },
            Qt::BlockingQueuedConnection);
        visit(url);
    };
    OAuthSession session(OAuthConfig::google("g-id", "g-secret", provider.endpoints()),
                         std::make_shared<MemorySecretStore>(), "g1", HTTP::live);
    auto signedIn = std::async(std::launch::async, [&] { session.signIn(signIn::browser(userAgent)); });
    processEventsUntil([&] { return signedIn.wait_for(0s) == std::future_status::ready; });
    ASSERT_EQ(signedIn.wait_for(0s), std::future_status::ready);
    signedIn.get();

    EXPECT_TRUE(browserHadTheFocus);
    processEventsUntil([&] { return QApplication::activeWindow() == &settings; });
    EXPECT_EQ(QApplication::activeWindow(), &settings);
}

} // namespace
} // namespace harbinet
