// The one table between the hot key's stored codes and X11 keys.
//
// The preferences keep the hot key as a virtual key code of the ANSI keyboard layout (A is 0,
// L is 37, Space 49) and a modifier mask with command 0x100, shift 0x200, option 0x800 and
// control 0x1000, so that settings carried over from the other desktop keep working. Here
// each of the 43 known codes maps to an X11 keysym, and the modifier bits map to X11 core
// modifiers: control → Control, option → Mod1 (Alt), shift → Shift, command → Mod4 (Super).
// The default 37 with 6400 is therefore Control-Alt-Super-L. The key is named by its US
// keyboard legend, whatever the user's layout.
#pragma once

#include "App/Desktop/X11KeyCombination.h"
#include "App/Preferences/HotKeyDefaults.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace harbinet {
namespace hotKeyCodes {

inline constexpr std::uint32_t defaultCode = hotKeyDefaults::code;
inline constexpr std::uint32_t defaultModifiers = hotKeyDefaults::modifiers;

// Stored modifier bits.
inline constexpr std::uint32_t commandBit = 0x100;
inline constexpr std::uint32_t shiftBit = 0x200;
inline constexpr std::uint32_t optionBit = 0x800;
inline constexpr std::uint32_t controlBit = 0x1000;

struct KeyEntry {
    std::uint32_t code;    // stored virtual key code
    std::string_view name; // "A", "7", "Space", "F3"
    std::uint32_t keysym;  // X11 keysym (lower-case for letters)
    int qtKey;             // Qt::Key of the key's unshifted legend
};

struct ModifierEntry {
    std::uint32_t storedBit;
    std::uint16_t x11Mask;
    std::string_view name; // as Linux names it in a shortcut
};

// The 43 known keys: A-Z, 0-9, Space, F1-F6.
std::span<const KeyEntry> keys();

// The four modifiers in display order: control, option, shift, command.
std::span<const ModifierEntry> modifiers();

// The key with that stored code, or null.
const KeyEntry* findKey(std::uint32_t code);

// The key whose Qt::Key value is `qtKey`, or null (modifier keys, keys the table lacks).
const KeyEntry* findQtKey(int qtKey);

// The key's name, or "?" for a code not in the table.
std::string keyName(std::uint32_t code);

// The X11 modifier mask for a stored mask; bits outside the four are ignored.
std::uint16_t x11Modifiers(std::uint32_t storedMask);

// The X11 combination for a stored code and mask; none for a code not in the table.
std::optional<X11KeyCombination> toX11(std::uint32_t code, std::uint32_t storedMask);

// The combination as the settings show it, "Ctrl+Alt+Super+L".
std::string displayString(std::uint32_t code, std::uint32_t storedMask);

} // namespace hotKeyCodes
} // namespace harbinet
