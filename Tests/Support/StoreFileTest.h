// A store over a fresh database file, with a second, plain connection to the same file for what
// the store's own readers do not show.
#pragma once

#include "Store/CalendarStore.h"
#include "Support/RawSQLite.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>
#include <string>

namespace harbinet::test {

class StoreFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("harbinet.db");
    CalendarStore store{path};
    RawSQLite raw{path};
};

} // namespace harbinet::test
