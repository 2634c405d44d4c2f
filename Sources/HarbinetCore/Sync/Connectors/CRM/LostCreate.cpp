// The match of a lost create's copy: texts compared as written, date-times as instants.
#include "Sync/Connectors/CRM/LostCreate.h"

#include "Sync/Connectors/CRM/CRM.h"
#include "Util/InternetDateTime.h"

namespace harbinet::lostCreate {

Instant madeSince(Instant sent) {
    return sent - clockSlack;
}

bool sameEvent(const nlohmann::json& written, const nlohmann::json& found,
               std::initializer_list<const char*> texts, std::initializer_list<const char*> times,
               DateReader readDate) {
    if (!written.is_object() || !found.is_object()) {
        return false;
    }
    const DateReader read = readDate ? readDate : parseInternetDateTime;
    for (const char* name : texts) {
        if (CRM::text(written, name) != CRM::text(found, name)) {
            return false;
        }
    }
    for (const char* name : times) {
        if (read(CRM::text(written, name)) != read(CRM::text(found, name))) {
            return false;
        }
    }
    return true;
}

} // namespace harbinet::lostCreate
