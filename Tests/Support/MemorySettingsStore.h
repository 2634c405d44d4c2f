// An in-memory SettingsStore for tests.
#pragma once

#include "Platform/SettingsStore.h"

#include <map>
#include <mutex>

namespace harbinet::test {

class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<std::string> data(const std::string& key) const override {
        std::lock_guard lock(mutex_);
        const auto it = values_.find(key);
        return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void setData(const std::string& key, const std::string& bytes) override {
        std::lock_guard lock(mutex_);
        values_[key] = bytes;
    }
    void remove(const std::string& key) override {
        std::lock_guard lock(mutex_);
        values_.erase(key);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

} // namespace harbinet::test
