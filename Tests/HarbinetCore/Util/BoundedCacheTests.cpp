// The drawn-image cache: a kept value is made once, and a flood of new keys starts the cache
// afresh instead of growing it, after which a dropped key is made again.
#include "Util/BoundedCache.h"

#include <gtest/gtest.h>
#include <string>

namespace harbinet {
namespace {

TEST(BoundedCache, MakesAValueOnceAndStartsAfreshWhenFull) {
    BoundedCache<int, std::string> cache(2);
    int made = 0;
    const auto get = [&](int key) {
        return cache.get(key, [&] {
            ++made;
            return std::to_string(key);
        });
    };
    EXPECT_EQ(get(1), "1");
    EXPECT_EQ(get(1), "1");
    EXPECT_EQ(get(2), "2");
    EXPECT_EQ(made, 2);
    EXPECT_EQ(get(3), "3"); // full: emptied, then 3 kept
    EXPECT_EQ(get(3), "3");
    EXPECT_EQ(made, 3);
    EXPECT_EQ(get(1), "1"); // dropped with the rest: made again
    EXPECT_EQ(made, 4);
}

} // namespace
} // namespace harbinet
