// Redirect matching of the sign-in web window (see RedirectMatch.h).
#include "Sync/OAuth/RedirectMatch.h"

#include "Sync/OAuth/ParsedUrl.h"

namespace harbinet::redirectMatch {
namespace {

std::string pathOf(const ParsedUrl& url) {
    return url.path.empty() ? "/" : url.path;
}

} // namespace

bool isRedirect(const std::string& redirectURI, const std::string& url) {
    const auto expected = ParsedUrl::parse(redirectURI);
    const auto actual = ParsedUrl::parse(url);
    return expected && actual && expected->scheme == actual->scheme && expected->host == actual->host &&
           expected->port == actual->port && pathOf(*expected) == pathOf(*actual);
}

} // namespace harbinet::redirectMatch
