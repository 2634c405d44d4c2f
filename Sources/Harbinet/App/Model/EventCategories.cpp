// The stored categories and their adding; see EventCategories.h.
#include "App/Model/EventCategories.h"

#include "App/Model/ModelState.h"
#include "Store/CalendarStore.h"

namespace harbinet {

std::vector<Category> EventCategories::list() const {
    return state_.store().categories();
}

void EventCategories::ensure(const std::vector<std::string>& names) {
    state_.store().ensureCategories(names);
}

} // namespace harbinet
