#include "App/Desktop/HotKeyCodes.h"

#include <array>

namespace harbinet::hotKeyCodes {

namespace {

// X11 keysyms (X11/keysymdef.h): letters and digits are their ASCII codes, XK_space 0x20,
// XK_F1 0xffbe upwards.
// clang-format off
constexpr std::array<KeyEntry, 43> kKeys{{
    {0, "A", 0x61},   {11, "B", 0x62},  {8, "C", 0x63},   {2, "D", 0x64},   {14, "E", 0x65},
    {3, "F", 0x66},   {5, "G", 0x67},   {4, "H", 0x68},   {34, "I", 0x69},  {38, "J", 0x6a},
    {40, "K", 0x6b},  {37, "L", 0x6c},  {46, "M", 0x6d},  {45, "N", 0x6e},  {31, "O", 0x6f},
    {35, "P", 0x70},  {12, "Q", 0x71},  {15, "R", 0x72},  {1, "S", 0x73},   {17, "T", 0x74},
    {32, "U", 0x75},  {9, "V", 0x76},   {13, "W", 0x77},  {7, "X", 0x78},   {16, "Y", 0x79},
    {6, "Z", 0x7a},
    {29, "0", 0x30},  {18, "1", 0x31},  {19, "2", 0x32},  {20, "3", 0x33},  {21, "4", 0x34},
    {23, "5", 0x35},  {22, "6", 0x36},  {26, "7", 0x37},  {28, "8", 0x38},  {25, "9", 0x39},
    {49, "Space", 0x20},
    {122, "F1", 0xffbe}, {120, "F2", 0xffbf}, {99, "F3", 0xffc0},
    {118, "F4", 0xffc1}, {96, "F5", 0xffc2},  {97, "F6", 0xffc3},
}};
// clang-format on

// X11 core masks: ShiftMask 1, ControlMask 4, Mod1Mask 8, Mod4Mask 64.
constexpr std::array<ModifierEntry, 4> kModifiers{{
    {controlBit, 0x04, "Ctrl"},
    {optionBit, 0x08, "Alt"},
    {shiftBit, 0x01, "Shift"},
    {commandBit, 0x40, "Super"},
}};

} // namespace

std::span<const KeyEntry> keys() {
    return kKeys;
}

std::span<const ModifierEntry> modifiers() {
    return kModifiers;
}

const KeyEntry* findKey(std::uint32_t code) {
    for (const auto& key : kKeys) {
        if (key.code == code) {
            return &key;
        }
    }
    return nullptr;
}

std::string keyName(std::uint32_t code) {
    const auto* key = findKey(code);
    return key ? std::string(key->name) : std::string("?");
}

std::uint16_t x11Modifiers(std::uint32_t storedMask) {
    std::uint16_t mask = 0;
    for (const auto& m : kModifiers) {
        if (storedMask & m.storedBit) {
            mask = static_cast<std::uint16_t>(mask | m.x11Mask);
        }
    }
    return mask;
}

std::optional<X11KeyCombination> toX11(std::uint32_t code, std::uint32_t storedMask) {
    const auto* key = findKey(code);
    if (!key) {
        return std::nullopt;
    }
    return X11KeyCombination{key->keysym, x11Modifiers(storedMask)};
}

std::string displayString(std::uint32_t code, std::uint32_t storedMask) {
    std::string text;
    for (const auto& m : kModifiers) {
        if (storedMask & m.storedBit) {
            text += m.name;
            text += '+';
        }
    }
    return text + keyName(code);
}

} // namespace harbinet::hotKeyCodes
