// The store's categories (table `categories`): named colours the events refer to by name.
//
// Category names are unique in the table byte for byte, but `ensureCategories` treats names
// that differ only in letter case as one (full Unicode lower-casing through ICU's root
// locale). Errors as for every part of the store: reads give an empty list, writes throw.
#pragma once

#include "Records/Category.h"
#include "Store/StoreCore.h"

#include <cstddef>
#include <string>
#include <vector>

namespace harbinet {

class CategoryTable : protected virtual StoreCore {
public:
    // Ordered by name without regard to ASCII letter case.
    std::vector<Category> categories();
    void upsertCategory(const std::string& name, const std::string& color, int colorIndex);
    void deleteCategory(const std::string& name);
    // Adds a category for each distinct, non-empty name not yet stored (compared without
    // regard to letter case), with the next palette colour. Not atomic: a failing insert
    // stops the call and keeps the categories added before it. Returns how many were added.
    std::size_t ensureCategories(const std::vector<std::string>& names);

protected:
    CategoryTable() = default;
    ~CategoryTable() = default;

private:
    std::vector<Category> categoriesLocked();
};

} // namespace harbinet
