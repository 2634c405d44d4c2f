// Case-insensitive header lookup shared by the request and response records (RFC 9110 §5.1:
// field names are case-insensitive).
#include "Sync/Transport/HttpRequest.h"
#include "Sync/Transport/HttpResponse.h"

#include <algorithm>
#include <cctype>

namespace harbinet {
namespace {

bool sameFieldName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::optional<std::string> firstHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [field, value] : headers) {
        if (sameFieldName(field, name)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    return firstHeader(headers, name);
}
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    return firstHeader(headers, name);
}

} // namespace harbinet
