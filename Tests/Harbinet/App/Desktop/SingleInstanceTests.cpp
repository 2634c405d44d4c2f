// The per-user instance socket: a second launch hands over "--show"; any other text is dropped.
#include "App/Desktop/SingleInstance.h"
#include "Support/TempDir.h"

#include <QLocalSocket>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace harbinet {
namespace {

TEST(SingleInstanceSocket, SecondLaunchHandsOverShowAndNothingElseIsTaken) {
    test::TempDir dir;
    const QString folder = QString::fromStdString((dir.path() / "run").string());
    SingleInstance nobody(folder);
    EXPECT_FALSE(nobody.handOverShow()); // no instance yet

    // The running instance answers on a thread of its own, as another process would.
    QThread thread;
    thread.start();
    auto* running = new SingleInstance(folder);
    running->moveToThread(&thread);
    std::atomic<int> shows{0};
    QObject::connect(
        running, &SingleInstance::showRequested, running, [&] { ++shows; }, Qt::DirectConnection);
    bool listening = false;
    QMetaObject::invokeMethod(
        running, [&] { listening = running->listen(); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(listening);
    struct stat info {};
    ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    SingleInstance second(folder);
    EXPECT_TRUE(second.handOverShow());
    EXPECT_EQ(shows.load(), 1);

    // A launch whose own folder differs (another runtime folder, or none) reaches the instance
    // through the address the database's owner left in its lock file.
    SingleInstance elsewhere(QString::fromStdString((dir.path() / "other").string()));
    EXPECT_FALSE(elsewhere.handOverShow());
    EXPECT_TRUE(SingleInstance::handOverShowTo(running->socketPath()));
    EXPECT_EQ(shows.load(), 2);
    EXPECT_FALSE(SingleInstance::handOverShowTo(QString::fromStdString((dir.path() / "none.sock").string())));

    for (const char* text : {"--hide\n", "--show\n--show\n", "--show --render /tmp\n", "show\n"}) {
        QLocalSocket raw;
        raw.connectToServer(running->socketPath());
        ASSERT_TRUE(raw.waitForConnected(5000));
        raw.write(text);
        raw.waitForBytesWritten(5000);
        raw.waitForDisconnected(5000);
    }
    EXPECT_EQ(shows.load(), 2);

    QMetaObject::invokeMethod(
        running, [running] { delete running; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

} // namespace
} // namespace harbinet
