// outsideJson::parse: valid JSON reads as nlohmann would read it; malformed text and text that
// nests deeper than the limit read as not valid, whatever the depth, without a crash.
#include "Util/OutsideJson.h"

#include <gtest/gtest.h>
#include <string>

namespace harbinet {
namespace {

using Json = nlohmann::json;

// `depth` arrays inside each other around `inner`: "[[[inner]]]".
std::string arrays(std::size_t depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// `depth` objects inside each other around `inner`: {"k":{"k":inner}}.
std::string objects(std::size_t depth, const std::string& inner) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += R"({"k":)";
    }
    return text + inner + std::string(depth, '}');
}

TEST(OutsideJsonTest, ValidTextReadsAsItsValue) {
    const struct {
        std::string text;
        Json expected;
    } cases[] = {
        {"42", 42},
        {R"("text")", "text"},
        {"null", nullptr},
        {" [1, 2.5, true] \n", Json::array({1, 2.5, true})},
        {R"({"a":{"b":[{"c":"d"}]}})", Json::parse(R"({"a":{"b":[{"c":"d"}]}})")},
        {R"({"a":1,"a":2})", Json{{"a", 2}}}, // a repeated key keeps its last value
        {R"("caf\u00e9 ☕")", "caf\u00e9 \u2615"},
        {arrays(outsideJson::maxDepth, "7"), Json::parse(arrays(outsideJson::maxDepth, "7"))},
        {objects(outsideJson::maxDepth - 1, "[]"), Json::parse(objects(outsideJson::maxDepth - 1, "[]"))},
        // Brackets inside strings, after escaped quotes and backslashes, nest nothing.
        {R"({"k":")" + std::string(1000, '[') + R"("})", Json{{"k", std::string(1000, '[')}}},
        {R"(["\"[[[[", "\\", "{{{{\\\"{{"])", Json::array({"\"[[[[", "\\", "{{{{\\\"{{"})},
        {arrays(outsideJson::maxDepth - 1, R"("\\]")"),
         Json::parse(arrays(outsideJson::maxDepth - 1, R"("\\]")"))},
    };
    for (const auto& c : cases) {
        const auto value = outsideJson::parse(c.text);
        ASSERT_TRUE(value.has_value()) << c.text.substr(0, 80);
        EXPECT_EQ(*value, c.expected) << c.text.substr(0, 80);
    }
}

TEST(OutsideJsonTest, MalformedOrTooDeepTextIsNotValid) {
    std::string wide = "[0";
    for (int i = 0; i < 100'000; ++i) {
        wide += ",1";
    }
    wide += "]";
    const struct {
        std::string text;
        const char* what;
    } cases[] = {
        {"", "empty"},
        {"  \n", "only blanks"},
        {R"({"a":)", "cut off"},
        {"[1] [2]", "two texts"},
        {R"({"a":1} x)", "trailing bytes"},
        {"\"\xff\xfe\"", "not UTF-8"},
        {"// note\n{}", "a comment"},
        {"[1,]", "a trailing comma"},
        {arrays(outsideJson::maxDepth + 1), "one array level too many"},
        {objects(outsideJson::maxDepth + 1, "1"), "one object level too many"},
        {objects(outsideJson::maxDepth / 2, arrays(outsideJson::maxDepth / 2 + 1)),
         "objects and arrays mixed"},
        {arrays(300'000), "arrays 300,000 deep"},
        {objects(300'000, "1"), "objects 300,000 deep"},
        {"[" + wide + "," + arrays(outsideJson::maxDepth) + "]", "too deep after a large valid part"},
        {arrays(300'000).substr(0, 200'000), "too deep and cut off"},
        {R"(["\\",)" + arrays(outsideJson::maxDepth) + "]", "too deep after an escaped backslash"},
        {R"(["\"]",)" + arrays(outsideJson::maxDepth) + "]", "too deep after an escaped quote"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outsideJson::parse(c.text), std::nullopt) << c.what;
    }
}

TEST(OutsideJsonTest, TheLimitCanBeSetPerCall) {
    EXPECT_EQ(outsideJson::parse("[[1]]", 2), Json::parse("[[1]]"));
    EXPECT_EQ(outsideJson::parse("[[1]]", 1), std::nullopt);
    EXPECT_EQ(outsideJson::parse(R"({"a":[]})", 1), std::nullopt);
    EXPECT_EQ(outsideJson::parse("17", 0), Json(17)) << "a scalar has no depth";
    EXPECT_EQ(outsideJson::parse("{}", 0), std::nullopt);
    EXPECT_EQ(outsideJson::parse(arrays(200), 200), Json::parse(arrays(200)));
    EXPECT_EQ(outsideJson::parse(arrays(201), 200), std::nullopt);
}

} // namespace
} // namespace harbinet
