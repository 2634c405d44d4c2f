// A download's temporary file: mkostemp in the destination's folder (so the final rename(2)
// never crosses file systems), plain write(2) per piece, fsync before the rename.
#include "Updates/DownloadFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace harbinet {
namespace {

[[noreturn]] void throwFileError(const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error("Can't save the download", path,
                                            std::error_code(error, std::generic_category()));
}

} // namespace

DownloadFile::DownloadFile(const std::filesystem::path& folder, std::string_view fileName) {
    // mkostemp creates the file 0600 and exclusively, so nothing planted under the name is used.
    std::string name = (folder / ("." + std::string(fileName) + ".XXXXXX")).string();
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        throwFileError(folder, errno);
    }
    temporary_ = name;
}

DownloadFile::~DownloadFile() {
    discard();
}

void DownloadFile::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temporary_.c_str());
    }
}

void DownloadFile::write(std::string_view bytes) {
    if (fd_ < 0) {
        throwFileError(temporary_, EBADF);
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwFileError(temporary_, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void DownloadFile::commit(const std::filesystem::path& destination) {
    if (fd_ < 0) {
        throwFileError(temporary_, EBADF);
    }
    const int synced = ::fsync(fd_) == 0 ? 0 : errno;
    const int closed = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    if (const int error = synced != 0 ? synced : closed; error != 0) {
        ::unlink(temporary_.c_str());
        throwFileError(temporary_, error);
    }
    // rename(2) replaces a file of the same name atomically.
    if (::rename(temporary_.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        throwFileError(destination, error);
    }
}

} // namespace harbinet
