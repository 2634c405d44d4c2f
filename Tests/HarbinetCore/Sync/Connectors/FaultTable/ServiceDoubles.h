// The service doubles of the connectors the fault table runs, one factory per connector.
#pragma once

#include "ServiceDouble.h"

#include <memory>

namespace harbinet::test {

std::unique_ptr<ServiceDouble> googleDouble(const DoubleSetup& setup);
std::unique_ptr<ServiceDouble> graphDouble(const DoubleSetup& setup);
std::unique_ptr<ServiceDouble> hubSpotDouble(const DoubleSetup& setup);
std::unique_ptr<ServiceDouble> zohoDouble(const DoubleSetup& setup);
std::unique_ptr<ServiceDouble> salesforceDouble(const DoubleSetup& setup);
std::unique_ptr<ServiceDouble> mondayDouble(const DoubleSetup& setup);
std::unique_ptr<ServiceDouble> actDouble(const DoubleSetup& setup);
std::unique_ptr<ServiceDouble> kestruneDouble(const DoubleSetup& setup);

} // namespace harbinet::test
