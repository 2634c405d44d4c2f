// A failure to get an HTTP answer at all (no connection, time-out, refused address, ...).
// HTTP statuses are never errors here; connectors turn them into SyncError themselves.
// The texts name no address, header or body, so they are safe to show and to log.
#pragma once

#include <stdexcept>
#include <string>

namespace harbinet {

class TransportError : public std::runtime_error {
public:
    enum class Code {
        badURL,                 // the address cannot be parsed
        insecureURL,            // not https (plain http is allowed only to 127.0.0.1 and ::1)
        invalidRequest,         // a method or header that cannot be sent as it is
        cannotConnect,          // name not resolved, connection refused
        secureConnectionFailed, // TLS handshake or certificate check failed
        timedOut,
        cancelled, // the transfer was aborted (the application is quitting)
        networkConnectionLost,
        badServerResponse, // the answer is not HTTP
        responseTooLarge,  // the answer is larger than the cap
        tooManyRedirects,
        redirectRefused, // a redirect to another site that the request does not allow, or
                         // that would send its body there
        other,
    };

    explicit TransportError(Code code);
    // `detail` is appended to the case's text; it must not carry addresses or secrets.
    TransportError(Code code, const std::string& detail);

    Code code() const { return code_; }
    // The fixed text of a case.
    static std::string text(Code code);

    friend bool operator==(const TransportError& a, const TransportError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

} // namespace harbinet
