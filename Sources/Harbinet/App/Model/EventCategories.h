// The categories events can be filed under, as the editor, the toolbar's filter and the
// settings' default category see them: the stored list and the adding of new names.
//
// Threads: the GUI thread. Errors: a read that fails gives no categories (the store's reads
// swallow errors); a failed add throws the store's error, and the caller decides what the user
// sees (the editor keeps the name chosen with a grey dot).
#pragma once

#include "Records/Category.h"

#include <string>
#include <vector>

namespace harbinet {

class ModelServices;

class EventCategories final {
public:
    explicit EventCategories(ModelServices& state) : services_(state) {}

    // Ordered by name without regard to ASCII letter case.
    std::vector<Category> list() const;
    // Stores a category for each distinct name not yet stored (compared without regard to
    // letter case), with the next palette colour. The chips read the categories at every
    // reload, so nothing else follows.
    void ensure(const std::vector<std::string>& names);

private:
    ModelServices& services_;
};

} // namespace harbinet
