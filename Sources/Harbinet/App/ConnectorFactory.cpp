// The connector of each source kind; see ConnectorFactory.h.
#include "App/ConnectorFactory.h"

#include "Secrets/SecretStore.h"
#include "Store/CalendarStore.h"

namespace harbinet {

ConnectorFactory::ConnectorFactory(CalendarStore& store, SecretStore& secrets, int build)
    : store_(store), secrets_(secrets), build_(build) {}

std::shared_ptr<CalendarConnector> ConnectorFactory::make(const Source& source) const {
    switch (source.kind) {
    case SourceKind::local:
    case SourceKind::eventKit:
    case SourceKind::outlookMac:
        // The local, system-calendar and Outlook for Mac connectors are not in the tree yet;
        // their sources stay unregistered until they are.
        return nullptr;
    case SourceKind::google:
    case SourceKind::microsoft:
    case SourceKind::kestrune:
    case SourceKind::hubspot:
    case SourceKind::salesforce:
    case SourceKind::zoho:
    case SourceKind::monday:
    case SourceKind::actCloud:
        // The cloud and CRM connectors are not built yet; each is wired in here with its
        // credentials when it lands.
        return nullptr;
    }
    return nullptr;
}

} // namespace harbinet
