// Values made on first use and kept, emptied whole once it holds `capacity` of them: for images
// drawn once and blitted after, where the keys in use are few and a flood of new ones must not
// grow memory. Not thread-safe.
#pragma once

#include <cstddef>
#include <map>
#include <utility>

namespace harbinet {

template <class Key, class Value> class BoundedCache {
public:
    explicit BoundedCache(std::size_t capacity) : capacity_(capacity) {}

    // The value of `key` if it is kept, else null; valid until the next call of `get`.
    const Value* find(const Key& key) const {
        const auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }

    // The value of `key`, made by `make()` when it is not kept; valid until the next call.
    template <class Make> const Value& get(const Key& key, Make&& make) {
        if (const auto it = values_.find(key); it != values_.end()) {
            return it->second;
        }
        if (values_.size() >= capacity_) {
            values_.clear();
        }
        return values_.emplace(key, std::forward<Make>(make)()).first->second;
    }

private:
    std::size_t capacity_;
    std::map<Key, Value> values_;
};

} // namespace harbinet
