// The stored categories and their adding; see EventCategories.h.
#include "App/Model/EventCategories.h"

#include "App/Model/ModelServices.h"
#include "Store/CalendarStore.h"

namespace harbinet {

std::vector<Category> EventCategories::list() const {
    return services_.store().categories();
}

void EventCategories::ensure(const std::vector<std::string>& names) {
    services_.store().ensureCategories(names);
}

} // namespace harbinet
