// A shared library opened when it is first needed instead of at start-up. Every library the
// program links is mapped and relocated before main runs, with all the libraries it needs in
// turn: the network, keyring and crypto libraries bring some thirty, and none of them is used
// before the panel is on screen. They are reached through tables of function pointers filled
// from the library on first use (CurlApi, SecretApi, CryptoApi).
#pragma once

#include <stdexcept>
#include <string>

namespace harbinet {

class SharedLibrary {
public:
    // The library or one of its functions could not be found.
    struct Missing : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Opens `soname`; throws Missing when it cannot be. The library stays open for the life of
    // the process, so the functions taken from it stay valid.
    explicit SharedLibrary(std::string soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The function `name` as a pointer of type `Function`; throws Missing when there is none.
    template <class Function> Function function(const char* name) const {
        return reinterpret_cast<Function>(address(name));
    }

private:
    void* address(const char* name) const;

    std::string soname_;
    void* handle_ = nullptr;
};

} // namespace harbinet
