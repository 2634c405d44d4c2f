// The text encodings of URLs and forms: the OAuth exchanges' form bodies, authorization-URL
// queries, callback queries, the ids the connectors put in request paths, file URIs and
// base64url, and the decoding the log redactor applies to forms. This is the one
// percent-encoder of the program: the redactor spells a secret exactly as it does.
//
// Every encoding keeps the unreserved characters of RFC 3986 §2.3 (ASCII letters, digits,
// "-", ".", "_", "~") and turns every other byte of the UTF-8 form, but the few an encoding
// names, into "%" and two upper-case hex digits, so a space is "%20" and "+" is "%2B". Form
// values and path segments keep nothing more. Query components keep, besides those, the
// characters a query may carry unencoded and that no query parser takes as a separator
// (":", "/", ",", "?", "@", "!", "$", "'", "(", ")", "*", ";"); "&", "=", "+", "#", "%" and
// spaces are encoded. base64url is RFC 4648 §5 without "=" padding.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet::urlEncoding {

// One item of a URL query: "a=1" has the value "1", "a=" the empty value, "a" none.
struct QueryItem {
    std::string name;
    std::optional<std::string> value;

    friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

// `text` with every byte but the unreserved characters and those in `alsoKept` percent-encoded.
std::string percentEncoded(std::string_view text, std::string_view alsoKept = {});

std::string formValue(std::string_view value);
// "name=value" pairs in ascending order of the names (the map's order), joined by "&"; names
// are written as they are.
std::string formBody(const std::map<std::string, std::string>& fields);

std::string queryComponent(std::string_view text);
// An outside id as exactly one segment of a request path: the sub-delimiters a path would
// allow (RFC 3986 §3.3) are encoded too, since a service may read them as key syntax, and a
// segment of dots alone is encoded whole ("." and ".." would step through the path, §5.2.4).
std::string pathSegment(std::string_view id);
// The items in the order given, each name and value encoded as a query component.
std::string queryText(const std::vector<QueryItem>& items);

// Undoes %XX escapes; "+" stays "+" (as in a path). A "%" not followed by two hex digits stays
// as it is.
std::string percentDecode(std::string_view text);
// A form value or query component decoded: "+" is a space (application/x-www-form-urlencoded),
// then %XX escapes are undone.
std::string formDecode(std::string_view text);
// The items of a query (the text after "?", without the fragment), names and values decoded,
// in their order; empty pieces between "&" are skipped. A query is form-encoded (a redirect's
// parameters too, RFC 6749 section 4.1.2.1 and appendix B), so "+" decodes to a space and
// "%2B" to "+".
std::vector<QueryItem> parseQuery(std::string_view query);
// The value of the first item named `name` (of several, the first counts); none when there is
// no such item or it has no value.
std::optional<std::string> firstValue(const std::vector<QueryItem>& items, std::string_view name);

std::string base64url(const unsigned char* bytes, std::size_t count);

} // namespace harbinet::urlEncoding
