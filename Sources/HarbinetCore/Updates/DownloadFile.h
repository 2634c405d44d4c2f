// The file a download is written into as it arrives: a temporary file beside its destination
// that becomes the destination only once complete.
//
// The temporary file is created exclusively under a unique hidden name, readable and writable
// by the user only and never executable. commit() flushes it to disk and renames it over the
// destination in one step, so the destination is always either the old file or the whole new
// one. Until then the destructor removes it, so a failed download leaves no partial file
// behind. File errors are std::filesystem::filesystem_error with "Can't save the download".
#pragma once

#include "Sync/Transport/HttpBodySink.h"

#include <filesystem>
#include <string_view>

namespace harbinet {

class DownloadFile final : public HttpBodySink {
public:
    // Creates the temporary file in `folder`, named after `fileName`.
    DownloadFile(const std::filesystem::path& folder, std::string_view fileName);
    ~DownloadFile() override;
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // Appends `bytes`; nothing is held in memory.
    void write(std::string_view bytes) override;
    // Makes the file `destination`, replacing a file of that name. Call at most once; the
    // temporary file is gone afterwards whether it succeeded or threw.
    void commit(const std::filesystem::path& destination);

private:
    void discard() noexcept;

    std::filesystem::path temporary_;
    int fd_ = -1;
};

} // namespace harbinet
