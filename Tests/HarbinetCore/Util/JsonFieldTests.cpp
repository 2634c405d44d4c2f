// jsonField reads one member of the asked kind and nothing else: a member of another kind, a
// missing one or a value that is no object reads as absent, and integers beyond the asked
// range are clamped, never wrapped.
#include "Util/JsonField.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;

TEST(JsonFieldTest, ReadsOnlyTheAskedKind) {
    const Json record = Json::parse(R"({
        "text": "abc", "empty": "", "number": 42, "negative": -7, "fraction": 1.5, "whole": 2.0,
        "yes": true, "no": false, "null": null, "list": [1], "object": {"a": 1}, "trueText": "true",
        "huge": 18446744073709551615, "belowInt": -3000000000, "aboveInt": 3000000000
    })");
    const struct {
        const char* key;
        std::optional<std::string> text = std::nullopt;
        std::optional<bool> flag = std::nullopt;
        std::optional<std::int64_t> wide = std::nullopt;
        std::optional<int> narrow = std::nullopt;
    } cases[] = {
        {.key = "text", .text = "abc"},
        {.key = "empty", .text = ""},
        {.key = "number", .wide = 42, .narrow = 42},
        {.key = "negative", .wide = -7, .narrow = -7},
        {.key = "fraction"},
        {.key = "whole"}, // 2.0 is a JSON number with a fraction part: no integer
        {.key = "yes", .flag = true},
        {.key = "no", .flag = false},
        {.key = "null"},
        {.key = "list"},
        {.key = "object"},
        {.key = "trueText", .text = "true"},
        {.key = "missing"},
        {.key = "huge",
         .wide = std::numeric_limits<std::int64_t>::max(),
         .narrow = std::numeric_limits<int>::max()},
        {.key = "belowInt", .wide = -3000000000, .narrow = std::numeric_limits<int>::min()},
        {.key = "aboveInt", .wide = 3000000000, .narrow = std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonField<std::string>(record, c.key), c.text) << c.key;
        EXPECT_EQ(jsonField<bool>(record, c.key), c.flag) << c.key;
        EXPECT_EQ(jsonField<std::int64_t>(record, c.key), c.wide) << c.key;
        EXPECT_EQ(jsonField<int>(record, c.key), c.narrow) << c.key;
    }
    for (const char* notAnObject : {R"(["text"])", R"("text")", "null", "3"}) {
        EXPECT_EQ(jsonField<std::string>(Json::parse(notAnObject), "text"), std::nullopt) << notAnObject;
    }
}

} // namespace
} // namespace harbinet
