// Reads arbitrary bytes as a holiday file and dates its holidays over the rebuild's range of
// about 21 months. Any crash, sanitizer report, time-out or broken bound is a finding: a row
// kept must have a subject, a day in the years 1...9999 and texts within the holiday limits;
// the dated holidays must stay within the per-holiday and total caps and inside the range.
#include "Holidays/HolidayLibrary.h"
#include "Records/TextLimits.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <spdlog/spdlog.h>
#include <string_view>

using namespace harbinet;

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off); // skipped rows are logged; the log is not under test
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto definitions = holidayLibrary::parse(text);
    for (const auto& definition : definitions) {
        check(!definition.subject.empty() && definition.subject.size() <= textLimits::holidaySubjectBytes);
        check(definition.startDay.year() >= 1 && definition.startDay.year() <= 9999);
        check(definition.variations.size() <= textLimits::holidayVariations);
        for (const auto& variation : definition.variations) {
            check(!variation.empty() && variation.size() <= textLimits::holidayVariationBytes);
        }
        check(definition.emoji.size() <= textLimits::emojiBytes);
    }

    // 1 June 2024 back seven months and on fourteen, as a rebuild asks.
    const Instant from = instantFromMillis(1701388800000LL); // 2023-12-01 00:00 UTC
    const Instant to = instantFromMillis(1754006400000LL);   // 2025-08-01 00:00 UTC
    const auto holidays = holidayLibrary::dated(definitions, "Fuzz", from, to);
    check(holidays.size() <= holidayLibrary::maxInstances);
    std::map<std::string_view, std::size_t> perSubject;
    for (const auto& holiday : holidays) {
        check(holiday.date < to && holiday.date + std::chrono::hours{12} + std::chrono::seconds{1} > from);
        check(holiday.country == "Fuzz" && !holiday.matchNames.empty());
        ++perSubject[holiday.subject];
    }
    // Definitions may share a subject, so one subject may come from several of them.
    for (const auto& [subject, count] : perSubject) {
        check(count <= holidayLibrary::maxOccurrencesPerHoliday * definitions.size());
    }
    return 0;
}
