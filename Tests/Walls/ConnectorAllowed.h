// Probe of the layer walls: includes a connector may make (the contract, OAuth, the transport,
// records and value helpers).
#include "Records/CalendarEvent.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/HttpRequest.h"
#include "Util/DayKey.h"
