// What the settings do to the stored data as a whole: the purge of old local events, the count
// of stored events and the folder the database lives in.
//
// Threads: the GUI thread. Errors: a purge that fails is logged and removes nothing; the count
// of a store that cannot be read is 0.
#pragma once

#include <cstdint>
#include <filesystem>

namespace harbinet {

class ModelServices;

class DataMaintenance final {
public:
    explicit DataMaintenance(ModelServices& state) : services_(state) {}

    // Removes the local one-off events that ended more than `months` calendar months ago in
    // the display zone (CalendarStore::purgeOlder), then asks for a rebuild of the index.
    // Returns how many went: 0 when the purge failed.
    std::int64_t purgeOlder(int months);
    // The stored events that are not soft-deleted, detached occurrences included.
    std::int64_t eventCount() const;
    // The folder of the database file the model has open.
    std::filesystem::path dataFolder() const;

private:
    ModelServices& services_;
};

} // namespace harbinet
