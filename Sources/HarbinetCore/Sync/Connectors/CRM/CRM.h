// What every CRM connector reads and checks the same way: a record field's text, an HTML note
// and an HTTP answer. Ids and values go into request addresses through Util/UrlEncoding.h.
//
// CRMs answer with loosely typed JSON (an id may come as a number or a text, a flag as a
// Boolean), so connectors read every scalar field through `text` and every date-time through
// parseInternetDateTime (Util/InternetDateTime.h), and a field of an unexpected kind reads as
// empty instead of failing the record.
// `check` is the one place where a CRM's refusal becomes the text the user reads in the
// source's status line; the connectors add nothing to it. It never carries the answer's body,
// which may echo the request, an address or a token: only the service's own message, read from
// its documented error fields and passed through the request's Redactor.
//
// All functions are pure and safe to call from any thread at once.
#pragma once

#include "Sync/Transport/HttpResponse.h"
#include "Sync/Transport/Redactor.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::CRM {

// The text of a JSON value: a string unchanged; a number as its decimal text (a whole number
// as its digits with no fraction or exponent: 1800 reads "1800", 1800.0 too; others in the
// shortest form, 1.5); true as "1" and false as "0", as the services' JSON readers deliver
// flags as numbers; null, an array or an object as the empty text.
std::string text(const nlohmann::json& value);
// The text of `object[key]`; the empty text when `object` is not an object or lacks the key.
std::string text(const nlohmann::json& object, std::string_view key);

// Judges a CRM's answer before its body is read. 2xx passes. 401 throws
// SyncError::unauthorized "<service> sign-in expired. Sign in again.". Any other status throws
// SyncError::server "<service> answered <status>: <message>" when the answer carries a message
// (see `message`; cleaned by `redactor`, which knows the request's secrets, and ended with a
// full stop when it has none), else "<service> answered <status>.". Callers that treat a
// status specially (a 404 to a delete, say) do so before calling.
void check(const HttpResponse& response, std::string_view service, const Redactor& redactor);

// The message for people in a CRM's error answer, from the fields each service documents, as
// it came (not yet cleaned); none when the body carries none:
//   Salesforce: an array of {"message", "errorCode", "fields"}: the first entry's "message";
//   HubSpot: {"status": "error", "message", "correlationId", "category"}: "message";
//   Zoho: {"code", "details", "message", "status"}, or those inside "data": [...] for a record's
//     refusal: "message", else the first data entry's "message";
//   monday.com: {"errors": [{"message"}]} or {"error_message", "error_code"}: the first error's
//     "message", else "error_message";
//   Act! (an ASP.NET Web API): {"Message"} (its "ExceptionMessage" names server internals and is
//     not read).
std::optional<std::string> message(std::string_view body);

// A CRM's HTML note as plain text. Text without "<" comes back unchanged. Otherwise "<br>",
// "<br/>" and "</p>" become line feeds, every other tag ("<" up to the next ">", at least one
// character between) is removed, then "&nbsp;", "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;"
// are decoded in that order, and Unicode white space and line breaks are trimmed at both ends.
// No other entity is decoded.
std::string plain(std::string_view html);

} // namespace harbinet::CRM
