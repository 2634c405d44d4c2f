// Random (version 4) UUIDs in their standard 36-character text form, from the operating
// system's secure random source, for identifiers that other machines must never guess or
// repeat (device ids, ids of records created here before a server names them).
#pragma once

#include <string>

namespace harbinet {

// A new random UUID, e.g. "1B4E28BA-2FA1-41D2-883F-0016D3CCA427": hexadecimal digits in upper
// case with hyphens after the 8th, 12th, 16th and 20th digit (RFC 9562 §5.4). Throws
// std::runtime_error when the secure random source fails; it never falls back to a weaker one.
std::string randomUuid();

} // namespace harbinet
