// A GraphSession for tests: stamps a fixed bearer token on each request, sends it through a
// plain transport (a FakeHttpTransport or HTTP::live aimed at a loopback server) and keeps the
// account name and the sign-out in memory. Thread-safe.
#pragma once

#include "Sync/Connectors/Microsoft/GraphSession.h"
#include "Sync/Transport/HttpTransport.h"

#include <mutex>
#include <optional>
#include <string>

namespace harbinet::test {

class FakeGraphSession final : public GraphSession {
public:
    static constexpr const char* token = "test-token";

    explicit FakeGraphSession(HttpTransport transport, std::optional<std::string> account = std::nullopt);

    HttpResponse send(const HttpRequest& request) override;
    std::optional<std::string> account() const override;
    void setAccount(const std::string& name) override;
    void signOut() override;

    bool signedOut() const;

private:
    HttpTransport transport_;
    mutable std::mutex mutex_;
    std::optional<std::string> account_;
    bool signedOut_ = false;
};

} // namespace harbinet::test
