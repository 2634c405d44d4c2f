// The little the core needs of the application's preferences: bytes kept under a key.
// The application implements it over its preferences store; tests use an in-memory map.
// Implementations must be safe to call from any thread.
#pragma once

#include <optional>
#include <string>

namespace harbinet {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The bytes stored under `key`, or none.
    virtual std::optional<std::string> data(const std::string& key) const = 0;
    virtual void setData(const std::string& key, const std::string& bytes) = 0;
    virtual void remove(const std::string& key) = 0;

protected:
    SettingsStore() = default;
};

} // namespace harbinet
