// Turns a stored source into the connector of its kind, with the source's credentials from
// the secret store.
//
// A source whose credentials (or automation script) are missing gets no connector: the
// engine then does not sync it until a later registration finds them.
#pragma once

#include "Store/Source.h"
#include "Sync/CalendarConnector.h"

#include <memory>

namespace harbinet {

class CalendarStore;
class SecretStore;

class ConnectorFactory final {
public:
    // Both must outlive the factory.
    ConnectorFactory(CalendarStore& store, SecretStore& secrets, int build);
    ConnectorFactory(const ConnectorFactory&) = delete;
    ConnectorFactory& operator=(const ConnectorFactory&) = delete;

    // The connector for `source`, or null.
    std::shared_ptr<CalendarConnector> make(const Source& source) const;

private:
    CalendarStore& store_;
    SecretStore& secrets_;
    int build_;
};

} // namespace harbinet
