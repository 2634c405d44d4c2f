// The daily check-in with the maker's server and the download of a newer build.
//
// check() tells the server which build runs and keeps its answer (the newest build and two
// short texts) in the preferences under "UpdateCheckState"; nothing is cached here, so every
// read decodes the stored answer again. download() fetches the installer into a folder and
// only saves it: it never opens or runs it. The file is written to a temporary name in the
// target folder as it arrives (never held in memory) and renamed into place when complete, so
// a failed download leaves neither a partial file nor a stray temporary one. Both go through
// the injected HTTP transport, whose rules (https only, except plain http to the loopback
// literals) apply.
#pragma once

#include "Platform/SettingsStore.h"
#include "Sync/Transport/HTTP.h"
#include "Sync/Transport/HttpTransport.h"
#include "Util/Instant.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace harbinet {

class UpdateCheck final {
public:
    // Default of lastCheck: 0001-01-01 of the Julian calendar, -63114076800 s from 2001.
    static constexpr Instant distantPast = instantFromMillis(-62'135'769'600'000);

    // The stored answer. Its JSON form has the keys "build", "smessage", "umessage" and
    // "lastCheck" (seconds since 2001-01-01 00:00 UTC); all four are required when reading.
    struct State {
        std::int64_t build = 0;          // newest build the server announced
        std::string smessage;            // news text from the server
        std::string umessage;            // text describing the newer build
        Instant lastCheck = distantPast; // the last check-in attempt, successful or not

        friend bool operator==(const State&, const State&) = default;
    };

    static constexpr std::string_view checkinURL = "https://sync.quillmoor.com/inhouse/productCheckin.php";
    static constexpr std::string_view code = "HBTM";
    static constexpr std::string_view downloadBase = "https://harbinet.quillmoor.com/downloads/";
    static constexpr std::string_view installerFileName = "HBTMPSetup.dmg";
    // downloadBase followed by installerFileName.
    static std::string downloadURL();

    // `checkinAddress` and `downloadAddress` stand in for checkinURL and downloadURL() (a
    // loopback server in tests).
    UpdateCheck(std::int64_t currentBuild, SettingsStore& defaults, HttpTransport transport = HTTP::live,
                std::string checkinAddress = std::string(checkinURL),
                std::string downloadAddress = downloadURL());
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    std::int64_t currentBuild() const { return currentBuild_; }

    // The stored answer; the default state when none is stored or it does not decode.
    State state() const;
    void setState(const State& state);

    // currentBuild < state().build
    bool isUpdateAvailable() const;
    // "umessage" or "Update available (build N)" when a newer build is known, else
    // "Harbinet build N" with the running build.
    std::string message() const;

    // What one check-in found: whether the server answered, and whether a newer build than the
    // running one is known afterwards (from this answer, or the stored one when none came).
    struct CheckResult {
        bool answered = false;
        bool newer = false;
    };

    // One check-in, blocking (call it off the GUI thread). Never throws: a failure keeps the
    // previous answer. Records the attempt time either way.
    CheckResult checkIn();
    // checkIn().newer: true when a newer build is known.
    bool check() { return checkIn().newer; }

    // Downloads the installer into `folder` as installerFileName, replacing a file of that
    // name, and returns its path; then calls `reveal` with it (the application shows it in the
    // file manager). Blocking. Throws TransportError (any status but 200 is badServerResponse)
    // or std::filesystem::filesystem_error.
    std::filesystem::path download(const std::filesystem::path& folder,
                                   const std::function<void(const std::filesystem::path&)>& reveal = {});

private:
    std::string fetch(const std::string& url) const;

    const std::int64_t currentBuild_;
    SettingsStore& defaults_;
    const HttpTransport transport_;
    const std::string checkinAddress_;
    const std::string downloadAddress_;
};

} // namespace harbinet
