// libcurl's functions, loaded on first use; see CurlApi.h.
#include "Sync/Transport/CurlApi.h"

#include "Util/SharedLibrary.h"

namespace harbinet {

const CurlApi& curlApi() {
    static const CurlApi api = [] {
        static const SharedLibrary library("libcurl.so.4");
        CurlApi a{};
        a.global_init = library.function<decltype(a.global_init)>("curl_global_init");
        a.easy_init = library.function<decltype(a.easy_init)>("curl_easy_init");
        a.easy_cleanup = library.function<decltype(a.easy_cleanup)>("curl_easy_cleanup");
        a.easy_setopt = library.function<decltype(a.easy_setopt)>("curl_easy_setopt");
        a.easy_perform = library.function<decltype(a.easy_perform)>("curl_easy_perform");
        a.easy_getinfo = library.function<decltype(a.easy_getinfo)>("curl_easy_getinfo");
        a.easy_strerror = library.function<decltype(a.easy_strerror)>("curl_easy_strerror");
        a.slist_append = library.function<decltype(a.slist_append)>("curl_slist_append");
        a.slist_free_all = library.function<decltype(a.slist_free_all)>("curl_slist_free_all");
        a.url = library.function<decltype(a.url)>("curl_url");
        a.url_cleanup = library.function<decltype(a.url_cleanup)>("curl_url_cleanup");
        a.url_get = library.function<decltype(a.url_get)>("curl_url_get");
        a.url_set = library.function<decltype(a.url_set)>("curl_url_set");
        a.free = library.function<decltype(a.free)>("curl_free");
        return a;
    }();
    return api;
}

} // namespace harbinet
