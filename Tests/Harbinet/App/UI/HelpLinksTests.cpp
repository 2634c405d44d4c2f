// The settings' fixed links: web pages over HTTPS and the support address as a mail link.
#include "App/UI/HelpLinks.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(HelpLinks, AddressesAreSecure) {
    EXPECT_TRUE(HelpLinks::website.starts_with("https://"));
    EXPECT_TRUE(HelpLinks::support.starts_with("mailto:"));
    EXPECT_TRUE(HelpLinks::kestruneInfo.starts_with("https://"));
    EXPECT_TRUE(HelpLinks::kestruneInfo.ends_with("/kestrune/"));
}

} // namespace
} // namespace harbinet
