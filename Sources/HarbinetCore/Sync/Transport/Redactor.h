// Text that came from outside (a service's error message, a token answer's error_description,
// a sign-in helper's or a login's message) made fit to be shown, stored and logged: one line
// of at most `longest` characters, with no control character, and with every secret the
// request carried, and anything that looks like a credential or an address, replaced by
// "[hidden]".
//
// A service, or anything between it and us, may echo the request it refused: its form body
// with the refresh token and the client secret, its Authorization header, a login's password
// digest. So whoever sent a request hands its redactor the secrets that went with it (`secret`,
// `secretsOf`), and the text of every error built from an answer goes through `line` before
// it reaches a SyncError, a push result or the log. Each secret is looked for as it is and in
// the spellings an echo gives it (percent-encoded as in a form body or query, escaped as in a
// JSON string). Besides the secrets it knows, `line` hides what needs no knowledge to spot:
// the value of a field named like a credential ("refresh_token=…", "\"password\": \"…\"",
// "Authorization: Basic …"), the credential after "Bearer", web and e-mail addresses, IPv4
// addresses, and any run of 24 or more letters, digits and token punctuation that mixes
// letters and digits (access tokens, digests, keys).
//
// A redactor is a plain value: build it where the request is made and use it on one thread.
#pragma once

#include "Sync/Transport/HttpRequest.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet {

class Redactor final {
public:
    // Characters (grapheme clusters) of outside text kept; longer text is cut and ends in "…".
    static constexpr std::size_t longest = 200;
    static constexpr std::string_view hidden = "[hidden]";

    // Adds a secret. An empty value adds nothing; a value of fewer than four characters is
    // hidden only where it stands as a word of its own, so that it cannot take letters out of
    // the words around it.
    Redactor& secret(std::string_view value);
    // Adds every secret `request` carries: the credentials of its Authorization header (for
    // Basic also the decoded "user:password" and the password), the value of any other header
    // named like a credential or a cookie, and the values of the fields named like a credential
    // in its query, its form body or its JSON object body.
    Redactor& secretsOf(const HttpRequest& request);

    // `text` as one safe line: invalid UTF-8 repaired, the secrets and look-alikes above
    // replaced by "[hidden]", control and invisible formatting characters and every run of
    // white space made one space, trimmed, then cut to `longest` characters. Empty when
    // nothing is left.
    std::string line(std::string_view text) const;

private:
    std::vector<std::string> spellings_;
};

} // namespace harbinet
