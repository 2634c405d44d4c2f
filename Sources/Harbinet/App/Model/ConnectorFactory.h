// Turns a stored source into the connector of its kind, with the source's credentials from
// the secret store.
//
// A source whose credentials (or automation script) are missing gets no connector: the
// engine then does not sync it until a later registration finds them.
#pragma once

#include "Store/Source.h"
#include "Sync/Engine/CalendarConnector.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace harbinet {

class CalendarStore;
class SecretStore;
class SystemEventStore;

class ConnectorFactory final {
public:
    using SystemStoreMaker = std::function<std::shared_ptr<SystemEventStore>()>;

    // Both must outlive the factory. `systemStore` makes the system calendar store of Apple
    // Calendar sources (none: the platform's, which on Linux always denies access).
    ConnectorFactory(CalendarStore& store, SecretStore& secrets, int build, SystemStoreMaker systemStore = {});
    ConnectorFactory(const ConnectorFactory&) = delete;
    ConnectorFactory& operator=(const ConnectorFactory&) = delete;

    // The connector for `source`, or null.
    std::shared_ptr<CalendarConnector> make(const Source& source) const;

    // The installed resources: "<executable>/../share/harbinet".
    static std::filesystem::path resourceFolder();
    // The Outlook automation script: installed, else (debug builds) in the source tree.
    static std::optional<std::filesystem::path> outlookScriptPath();

private:
    CalendarStore& store_;
    SecretStore& secrets_;
    int build_;
    SystemStoreMaker systemStore_;
};

} // namespace harbinet
