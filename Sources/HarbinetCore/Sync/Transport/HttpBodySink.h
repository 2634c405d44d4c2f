// Where the transport puts the body of a successful answer as it arrives, so that a large
// download goes straight to its file instead of into memory.
//
// A request that names a sink gets the body of a 2xx answer written to it piece by piece, in
// order, and an HttpResponse whose body is empty. The body of any other answer (an error page,
// a redirect that is not followed) is returned in HttpResponse::body as usual, so a caller can
// still read what went wrong. The request's size cap counts the bytes given to the sink. When
// the call throws, what the sink got so far is incomplete and must be thrown away.
#pragma once

#include <string_view>

namespace harbinet {

class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;

    // Takes the next piece of the decoded body. Throwing ends the transfer at once, and the
    // transport rethrows that exception to its caller.
    virtual void write(std::string_view bytes) = 0;

protected:
    HttpBodySink() = default;
    HttpBodySink(const HttpBodySink&) = default;
    HttpBodySink& operator=(const HttpBodySink&) = default;
};

} // namespace harbinet
