// Cutting an event's texts to their limits; see EventTextLimits.h.
#include "Records/EventTextLimits.h"

#include "Records/TextLimits.h"

namespace harbinet::textLimits {
namespace {

// Comparing sizes is enough to detect a cut because cutInPlace can only shorten; a text of exactly
// `maxBytes` bytes stays whole and gives false.
bool cutField(std::string& text, std::size_t maxBytes) {
    const std::size_t before = text.size();
    cutInPlace(text, maxBytes);
    return text.size() != before;
}

} // namespace

bool cutEventTexts(CalendarEvent& event) {
    bool cutAny = cutField(event.subject, subjectBytes);
    // `|=` evaluates its right side even when cutAny is already true, so no later field is skipped
    // as it would be with `||`.
    cutAny |= cutField(event.location, locationBytes);
    cutAny |= cutField(event.note, noteBytes);
    cutAny |= cutField(event.contacts, contactsBytes);
    cutAny |= cutField(event.activityType, activityTypeBytes);
    // Surplus names are dropped first, so the loop below cuts only names that stay.
    if (event.categories.size() > categoriesPerEvent) {
        event.categories.resize(categoriesPerEvent);
        cutAny = true;
    }
    for (std::string& name : event.categories) {
        cutAny |= cutField(name, categoryNameBytes);
    }
    return cutAny;
}

} // namespace harbinet::textLimits
