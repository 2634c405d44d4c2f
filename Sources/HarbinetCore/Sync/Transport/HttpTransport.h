// The function every cloud and CRM connector sends its HTTP requests through.
//
// It blocks until the answer is complete, must be safe to call from any thread at once, and
// throws TransportError when no HTTP answer was had. Every transport, fakes included, honours
// the request's bodySink (see HttpBodySink). The application hands connectors
// HTTP::live; tests hand them a FakeHttpTransport or HTTP::live aimed at a loopback server.
#pragma once

#include "Sync/Transport/HttpRequest.h"
#include "Sync/Transport/HttpResponse.h"

#include <functional>

namespace harbinet {

using HttpTransport = std::function<HttpResponse(const HttpRequest&)>;

} // namespace harbinet
