// The store's categories; see CategoryTable.h.
#include "Store/CategoryTable.h"

#include "Store/StoredText.h"
#include "Util/ColorHex.h"

#include <set>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unordered_set>

namespace harbinet {

using storedText::intColumn;
using storedText::textColumn;

namespace {

std::string lowercased(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

Category categoryFromRow(const SQLRow& row) {
    return Category{
        .id = intColumn(row, "id").value_or(0),
        .name = textColumn(row, "name").value_or(""),
        .color = textColumn(row, "color").value_or("4A90D9"),
        .colorIndex = static_cast<int>(intColumn(row, "colorIndex").value_or(0)),
    };
}

} // namespace

std::vector<Category> CategoryTable::categoriesLocked() {
    std::vector<Category> categories;
    for (const auto& row :
         db_->query("SELECT id, name, color, colorIndex FROM categories ORDER BY name COLLATE NOCASE")) {
        categories.push_back(categoryFromRow(row));
    }
    return categories;
}

std::vector<Category> CategoryTable::categories() {
    return readLocked([&] { return categoriesLocked(); });
}

void CategoryTable::upsertCategory(const std::string& name, const std::string& color, int colorIndex) {
    locked([&] {
        db_->run("INSERT INTO categories (name, color, colorIndex) VALUES (?, ?, ?) ON CONFLICT(name) DO "
                 "UPDATE SET "
                 "color = excluded.color, colorIndex = excluded.colorIndex",
                 {name, color, colorIndex});
    });
}

void CategoryTable::deleteCategory(const std::string& name) {
    locked([&] { db_->run("DELETE FROM categories WHERE name = ?", {name}); });
}

std::size_t CategoryTable::ensureCategories(const std::vector<std::string>& names) {
    // The stored names as they stand before this call; new names are not added to the set, so
    // two new names differing only in case are both stored (the column is case-sensitive).
    const auto stored = categories();
    std::unordered_set<std::string> known;
    for (const auto& category : stored) {
        known.insert(lowercased(category.name));
    }
    auto next = static_cast<std::int64_t>(stored.size());
    std::size_t added = 0;
    const std::set<std::string> distinct(names.begin(), names.end());
    for (const auto& name : distinct) {
        if (name.empty() || known.contains(lowercased(name))) {
            continue;
        }
        const auto slot =
            static_cast<std::size_t>(next % static_cast<std::int64_t>(colorHex::palette.size()));
        upsertCategory(name, std::string(colorHex::palette[slot]), static_cast<int>(slot));
        ++next;
        ++added;
    }
    return added;
}

} // namespace harbinet
