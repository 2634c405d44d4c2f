// The connector of each source kind; see ConnectorFactory.h.
#include "App/Model/ConnectorFactory.h"

#include "Secrets/SecretStore.h"
#include "Store/CalendarStore.h"
#include "Sync/Connectors/AppleCalendar/EventKitConnector.h"
#include "Sync/Connectors/Local/LocalConnector.h"
#include "Sync/Connectors/OutlookMac/OutlookMacConnector.h"
#include "Sync/Connectors/OutlookMac/OutlookScriptLocation.h"
#include "Sync/Connectors/AppleCalendar/UnavailableSystemEventStore.h"

#include <QCoreApplication>

namespace harbinet {

ConnectorFactory::ConnectorFactory(CalendarStore& store, SecretStore& secrets, int build,
                                   SystemStoreMaker systemStore)
    : store_(store), secrets_(secrets), build_(build), systemStore_(std::move(systemStore)) {
    if (!systemStore_) {
        // Linux has no system calendar store: Apple Calendar sources fail with "access denied".
        systemStore_ = [] { return std::make_shared<UnavailableSystemEventStore>(); };
    }
}

std::filesystem::path ConnectorFactory::resourceFolder() {
    return (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" /
            "harbinet")
        .lexically_normal();
}

std::optional<std::filesystem::path> ConnectorFactory::outlookScriptPath() {
    return outlookScriptLocation::locate(resourceFolder());
}

std::shared_ptr<CalendarConnector> ConnectorFactory::make(const Source& source) const {
    switch (source.kind) {
    case SourceKind::local:
        return std::make_shared<LocalConnector>();
    case SourceKind::eventKit:
        return std::make_shared<EventKitConnector>(true, systemStore_());
    case SourceKind::outlookMac:
        if (const auto script = outlookScriptPath()) {
            return std::make_shared<OutlookMacConnector>(OutlookMacConnector::osascript(*script));
        }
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
