// How the editor's "Time zone" row and the settings' "Default time zone" show a zone: its
// city, its region and its offset from UTC at a given moment, in a picker that filters as one
// types. Which zones they list is EditorState::zones.
#pragma once

#include "Util/Instant.h"

#include <QString>
#include <string_view>

class QComboBox;

namespace harbinet::zoneChoices {

// "UTC", "UTC+05:30", "UTC−04:00" (with the minus sign U+2212) for an offset in seconds.
QString offsetText(int offsetSeconds);

// "New York, America (UTC−04:00)": the last part of the identifier as the city, the parts
// before it as the region ("Buenos Aires, America/Argentina"), "_" shown as a space, and the
// zone's offset at `at`; a name without a region ("UTC") stands alone, and an Etc/ zone (the
// current zone of many a container) is shown as its offset. An identifier that names no zone
// is shown as it stands.
QString label(std::string_view zoneId, Instant at);

// Lets the user type into `combo` to narrow its entries to those whose text holds what was
// typed (in any case); choosing one activates it as a pick from the list does. What is typed
// is never added as an entry.
void makeFilterable(QComboBox& combo);

} // namespace harbinet::zoneChoices
