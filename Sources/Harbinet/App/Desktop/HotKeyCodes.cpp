// The one table between the hot key's stored codes and X11 keys.
#include "App/Desktop/HotKeyCodes.h"

#include <QtCore/qnamespace.h>
#include <array>

namespace harbinet::hotKeyCodes {

namespace {

// X11 keysyms (X11/keysymdef.h): letters and digits are their ASCII codes, XK_space 0x20,
// XK_F1 0xffbe upwards. Qt keys: letters are the upper-case ASCII codes, digits and Space
// their ASCII codes, Qt::Key_F1 0x01000030 upwards.
// clang-format off
constexpr std::array<KeyEntry, 43> kKeys{{
    {0, "A", 0x61, Qt::Key_A},   {11, "B", 0x62, Qt::Key_B},  {8, "C", 0x63, Qt::Key_C},
    {2, "D", 0x64, Qt::Key_D},   {14, "E", 0x65, Qt::Key_E},  {3, "F", 0x66, Qt::Key_F},
    {5, "G", 0x67, Qt::Key_G},   {4, "H", 0x68, Qt::Key_H},   {34, "I", 0x69, Qt::Key_I},
    {38, "J", 0x6a, Qt::Key_J},  {40, "K", 0x6b, Qt::Key_K},  {37, "L", 0x6c, Qt::Key_L},
    {46, "M", 0x6d, Qt::Key_M},  {45, "N", 0x6e, Qt::Key_N},  {31, "O", 0x6f, Qt::Key_O},
    {35, "P", 0x70, Qt::Key_P},  {12, "Q", 0x71, Qt::Key_Q},  {15, "R", 0x72, Qt::Key_R},
    {1, "S", 0x73, Qt::Key_S},   {17, "T", 0x74, Qt::Key_T},  {32, "U", 0x75, Qt::Key_U},
    {9, "V", 0x76, Qt::Key_V},   {13, "W", 0x77, Qt::Key_W},  {7, "X", 0x78, Qt::Key_X},
    {16, "Y", 0x79, Qt::Key_Y},  {6, "Z", 0x7a, Qt::Key_Z},
    {29, "0", 0x30, Qt::Key_0},  {18, "1", 0x31, Qt::Key_1},  {19, "2", 0x32, Qt::Key_2},
    {20, "3", 0x33, Qt::Key_3},  {21, "4", 0x34, Qt::Key_4},  {23, "5", 0x35, Qt::Key_5},
    {22, "6", 0x36, Qt::Key_6},  {26, "7", 0x37, Qt::Key_7},  {28, "8", 0x38, Qt::Key_8},
    {25, "9", 0x39, Qt::Key_9},
    {49, "Space", 0x20, Qt::Key_Space},
    {122, "F1", 0xffbe, Qt::Key_F1}, {120, "F2", 0xffbf, Qt::Key_F2}, {99, "F3", 0xffc0, Qt::Key_F3},
    {118, "F4", 0xffc1, Qt::Key_F4}, {96, "F5", 0xffc2, Qt::Key_F5},  {97, "F6", 0xffc3, Qt::Key_F6},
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

const KeyEntry* findQtKey(int qtKey) {
    for (const auto& key : kKeys) {
        if (key.qtKey == qtKey) {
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
