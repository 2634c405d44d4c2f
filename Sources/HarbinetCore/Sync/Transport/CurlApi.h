// The functions of libcurl this program calls, taken from the library the first time a
// request or an address needs them (see SharedLibrary).
#pragma once

#include <curl/curl.h>

namespace harbinet {

struct CurlApi {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_free) free;
};

// Loads libcurl on the first call (from any thread); throws SharedLibrary::Missing when it
// cannot, and again on the next call.
const CurlApi& curlApi();

} // namespace harbinet
