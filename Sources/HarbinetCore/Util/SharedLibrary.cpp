// A shared library opened on first use; see SharedLibrary.h.
#include "Util/SharedLibrary.h"

#include <dlfcn.h>

namespace harbinet {

// Opens the library and binds its symbols at once, so an unresolved one fails here as Missing and
// not during a later call. function() then finds single entries through address() on the same
// handle.
SharedLibrary::SharedLibrary(std::string soname) : soname_(std::move(soname)) {
    handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = ::dlerror();
        throw Missing("Can't load " + soname_ + ": " + (reason ? reason : "unknown error"));
    }
}

void* SharedLibrary::address(const char* name) const {
    ::dlerror();
    void* found = ::dlsym(handle_, name);
    if (found == nullptr) {
        throw Missing(soname_ + " has no function " + name);
    }
    return found;
}

} // namespace harbinet
