// Reads arbitrary bytes as a Kestrune answer: every row through the row readers, every
// member through the push's answer-list reader, and the raw text through the upload cleaner
// with a limit taken from the first byte. Any crash, sanitizer report or broken invariant (a
// cleaned text over its limit or holding a control character) is a finding.
#include "Sync/Connectors/Kestrune/KestruneMapping.h"
#include "Sync/Connectors/Kestrune/KestrunePush.h"
#include "Sync/Connectors/Kestrune/KestruneText.h"
#include "Sync/Contract/SyncError.h"
#include "Util/OutsideJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace harbinet;

namespace {

void readRows(const nlohmann::json& list) {
    if (!list.is_array()) {
        return;
    }
    for (const auto& row : list) {
        kestruneMapping::remoteEvent(row, Instant{});
        kestruneMapping::category(row);
        kestruneMapping::categoryColors(row);
    }
}

void checkClean(std::string_view text, std::size_t limit) {
    const std::string cleaned = kestruneText::clean(text, limit);
    if (cleaned.size() > limit) {
        std::abort();
    }
    for (const char c : cleaned) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!text.empty()) {
        checkClean(text.substr(1), static_cast<unsigned char>(text.front()));
    }
    kestruneText::parseColor(text);
    kestruneText::dateList(text);
    kestruneText::recurrenceEnd(text);
    kestruneText::parseTime(text, kestruneText::pacific());

    // As the session reads every answer.
    const auto parsed = outsideJson::parse(text);
    if (!parsed) {
        return 0;
    }
    const nlohmann::json& answer = *parsed;
    readRows(answer);
    if (answer.is_object()) {
        for (const auto& [name, member] : answer.items()) {
            readRows(member);
            kestrunePush::results(&member);
        }
        const std::vector<nlohmann::json> batch{{{"TempId", "temp1"}, {"Subject", "s"}}, {{"Id", "E1"}}};
        const std::map<std::string, std::int64_t> keys{{"temp1", 1}, {"E1", 2}};
        for (const auto change :
             {kestrunePush::Change::insert, kestrunePush::Change::update, kestrunePush::Change::remove}) {
            try {
                kestrunePush::answered(change, batch, answer, keys);
            } catch (const SyncError&) {
                // An answer the push cannot take is refused by design.
            }
        }
    }
    return 0;
}
