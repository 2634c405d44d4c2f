// A failure to get an HTTP answer at all (no connection, time-out, refused address, ...).
#include "Sync/Transport/TransportError.h"

namespace harbinet {

TransportError::TransportError(Code code) : std::runtime_error(text(code)), code_(code) {}

TransportError::TransportError(Code code, const std::string& detail)
    : std::runtime_error(text(code) + " (" + detail + ")"), code_(code) {}

std::string TransportError::text(Code code) {
    switch (code) {
    case Code::badURL:
        return "The address is not valid.";
    case Code::insecureURL:
        return "Only secure (https) addresses can be used.";
    case Code::invalidRequest:
        return "The request could not be sent as it is.";
    case Code::cannotConnect:
        return "Could not connect to the server.";
    case Code::secureConnectionFailed:
        return "A secure connection to the server could not be made.";
    case Code::timedOut:
        return "The request timed out.";
    case Code::cancelled:
        return "The request was cancelled.";
    case Code::networkConnectionLost:
        return "The network connection was lost.";
    case Code::badServerResponse:
        return "The server returned an invalid response.";
    case Code::responseTooLarge:
        return "The server's answer is too large.";
    case Code::tooManyRedirects:
        return "The server redirected too many times.";
    case Code::redirectRefused:
        return "The server redirected the request to another site.";
    case Code::other:
        return "A network error occurred.";
    }
    return "A network error occurred.";
}

} // namespace harbinet
