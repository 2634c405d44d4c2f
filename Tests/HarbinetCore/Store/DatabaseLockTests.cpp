// One process owns a database: a second process finds the lock held, with the owner's
// address, until the owner ends (however it ends); the lock is tied to the database's path,
// not to a runtime folder.
#include "Store/DatabaseLock.h"
#include "Support/TempDir.h"

#include <csignal>
#include <fstream>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harbinet {
namespace {

// A second process that owns the lock of `database` until it is killed; returns its id once it
// owns it (or gave up).
pid_t ownerProcess(const std::filesystem::path& database, const std::string& address) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        const DatabaseLock lock(database, address);
        const char answer = lock.state() == DatabaseLock::State::owned ? 'y' : 'n';
        [[maybe_unused]] const auto written = ::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 'n';
    [[maybe_unused]] const auto read = ::read(ready[0], &answer, 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, 'y');
    return child;
}

void endProcess(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(DatabaseLock, ASecondProcessFindsItHeldWithTheOwnersAddressUntilTheOwnerEnds) {
    test::TempDir dir;
    const std::filesystem::path database = dir.path() / "harbinet.db";
    const pid_t owner = ownerProcess(database, "/run/user/1000/harbinet/instance.sock");
    ASSERT_GT(owner, 0);
    {
        const DatabaseLock second(database, "/tmp/harbinet-1000/instance.sock");
        EXPECT_EQ(second.state(), DatabaseLock::State::heldElsewhere);
        EXPECT_EQ(second.ownerAddress(), "/run/user/1000/harbinet/instance.sock");
    }
    // Another database in the same folder is free.
    EXPECT_EQ(DatabaseLock(dir.path() / "other.db").state(), DatabaseLock::State::owned);

    endProcess(owner); // killed: the kernel lets go of the lock
    const DatabaseLock after(database, "/tmp/harbinet-1000/instance.sock");
    EXPECT_EQ(after.state(), DatabaseLock::State::owned);
    EXPECT_EQ(after.ownerAddress(), "");
    struct stat info {};
    ASSERT_EQ(::stat(DatabaseLock::lockPathFor(database).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DatabaseLock, ALockFileThatCannotBeHadLeavesTheDatabaseUnowned) {
    test::TempDir dir;
    // A folder where the lock file cannot be made: a file stands where the folder belongs.
    const std::filesystem::path blocker = dir.path() / "blocker";
    { std::ofstream(blocker.string()) << "x"; }
    EXPECT_EQ(DatabaseLock(blocker / "harbinet.db").state(), DatabaseLock::State::unavailable);
    // A link in the lock file's place is not followed.
    std::filesystem::create_symlink(dir.path() / "elsewhere", DatabaseLock::lockPathFor(dir.path() / "h.db"));
    EXPECT_EQ(DatabaseLock(dir.path() / "h.db").state(), DatabaseLock::State::unavailable);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
}

} // namespace
} // namespace harbinet
