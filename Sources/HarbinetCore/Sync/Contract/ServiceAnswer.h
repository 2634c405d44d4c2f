// Reading the JSON body of a service's answer that a connector has already judged successful
// (a 2xx), for connectors to share: the body is read through outsideJson::parse (depth-limited,
// linear in size) and must be a value of the kind the request asks for. Anything else - not
// JSON, nested too deep, an array where an object belongs - fails the request with the
// service's plain error instead of reading as an empty answer, which would look like "nothing
// there" and could drop every event of the source.
//
// Pure functions, safe from any thread. Errors are SyncError::server texts naming the
// service; they never carry the body.
#pragma once

#include "Sync/Contract/SyncError.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace harbinet::serviceAnswer {

// The body's value when it is JSON of `kind`; else throws SyncError::server
// "<service> sent an answer Harbinet couldn't read.". The value is moved out, never copied.
nlohmann::json read(std::string_view body, std::string_view service,
                    nlohmann::json::value_t kind = nlohmann::json::value_t::object);

// The error `read` throws, for a connector that finds the answer unusable in a way only it
// can judge (a member of the wrong kind where the request needs one).
SyncError unreadable(std::string_view service);

} // namespace harbinet::serviceAnswer
