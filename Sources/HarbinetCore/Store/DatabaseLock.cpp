// The database's owner lock. See DatabaseLock.h.
#include "Store/DatabaseLock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace harbinet {
namespace {

// An owner's address is a socket path: far shorter than this.
constexpr std::size_t addressLimit = 4096;

std::string readAddress(int fd) {
    std::string text;
    std::array<char, 512> buffer{};
    off_t offset = 0;
    while (text.size() < addressLimit) {
        const ssize_t count = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (count <= 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(count));
        offset += count;
    }
    text.resize(std::min(text.size(), addressLimit));
    return text;
}

} // namespace

std::filesystem::path DatabaseLock::lockPathFor(const std::filesystem::path& database) {
    return std::filesystem::path(database.string() + ".lock");
}

DatabaseLock::DatabaseLock(const std::filesystem::path& database, const std::string& ownerAddress) {
    const std::filesystem::path path = lockPathFor(database);
    // O_NOFOLLOW: a link planted in the lock file's place is not followed to another file.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        // An existing lock file in a folder nobody may write can still be locked for reading.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd_ < 0) {
        return;
    }
    int rc = 0;
    do {
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        state_ = errno == EWOULDBLOCK ? State::heldElsewhere : State::unavailable;
        if (state_ == State::heldElsewhere) {
            ownerAddress_ = readAddress(fd_);
        }
        ::close(fd_);
        fd_ = -1;
        return;
    }
    state_ = State::owned;
    if (::ftruncate(fd_, 0) == 0 && !ownerAddress.empty()) {
        // The address is only a help to a later start: a failed write leaves it empty.
        [[maybe_unused]] const ssize_t written = ::pwrite(fd_, ownerAddress.data(), ownerAddress.size(), 0);
    }
}

DatabaseLock::~DatabaseLock() {
    if (fd_ >= 0) {
        // Closing releases the lock. The file stays: removing it would let a start that opened
        // it just before lock a file no longer at that path while a third start makes a new one.
        ::close(fd_);
    }
}

} // namespace harbinet
