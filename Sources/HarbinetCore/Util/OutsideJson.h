// Reading JSON that comes from outside the program: server answers, the output of a script,
// and stored text that was first taken from them (a source's sync state, the kept check-in
// answer). Every such text is read through outsideJson::parse, never nlohmann::json::parse.
//
// nlohmann's parser itself keeps its own stack, but much of what is then done with a value is
// recursive: copying, comparing and dumping it take one call per level of nesting. A few
// hundred kilobytes of "[[[[..." from a hostile or broken peer would overflow the stack of
// whichever thread touched the value next. parse() therefore refuses, before anything is
// built, a text whose arrays and objects nest deeper than a limit, and reports it exactly as
// it reports malformed JSON: as not valid. Its time and memory grow linearly with the text.
// The value it gives is moved, never copied, on its way out; callers move it on too (a copy
// is recursive, though bounded by the limit).
//
// What counts as valid is RFC 8259 as nlohmann reads it: one whole JSON text, nothing after it
// but white space, strings in valid UTF-8, no comments. Duplicate keys keep the last value.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace harbinet::outsideJson {

// Far deeper than any answer a service or the Outlook script gives (they stay within about ten
// levels), and shallow enough that a recursive walk of the value needs only a few kilobytes of
// stack on any thread.
inline constexpr std::size_t maxDepth = 64;

// The value `text` holds, or none when it is not valid JSON or nests arrays and objects more
// than `depthLimit` levels deep (a scalar has depth 0, [] and {} depth 1, [[]] depth 2).
// Never throws for any input; thread-safe.
std::optional<nlohmann::json> parse(std::string_view text, std::size_t depthLimit = maxDepth);

} // namespace harbinet::outsideJson
