// The game's font sets: the keys under which the application's and the game
// director's font set-ups register a font and a parsed style with the font
// maker, and under which the game's windows name their text styles.
//
// The values are this game's own and fixed; each has a key hash of its own
// (the font maker compares keys by hash), which the game tests check together
// with the engine's default sets.
#pragma once

#include "kernel/VeskGUID.h"

// User-interface sets of the application: save-slot texts, the save preview,
// popups, the common menu, the memory screen and the name entry.
inline constexpr GUID GUID_GothicSet10 = {0x4A37FA2D, 0xF2D7, 0x440F, {0x87, 0x85, 0x9F, 0xAE, 0xEC, 0xC3, 0xF8, 0x0C}}; // {4A37FA2D-F2D7-440F-8785-9FAEECC3F80C}
inline constexpr GUID GUID_GothicSet12 = {0x045F21DA, 0x1563, 0x43D8, {0x94, 0x63, 0x75, 0xDC, 0xE4, 0x76, 0x82, 0xE6}}; // {045F21DA-1563-43D8-9463-75DCE47682E6}
inline constexpr GUID GUID_GothicSet16 = {0x611244C0, 0x6C7A, 0x45C9, {0x8E, 0x86, 0xC4, 0xFA, 0x97, 0x8F, 0x18, 0xA7}}; // {611244C0-6C7A-45C9-8E86-C4FA978F18A7}
inline constexpr GUID GUID_GothicSet16B = {0xB9D8249E, 0x215B, 0x4892, {0x9B, 0xAB, 0x1E, 0xEC, 0x87, 0xB3, 0xD9, 0x0E}}; // {B9D8249E-215B-4892-9BAB-1EEC87B3D90E}
inline constexpr GUID GUID_PopupTextSet = {0x039A7B88, 0x71CF, 0x42E3, {0x84, 0x73, 0x24, 0x94, 0x31, 0x26, 0xB9, 0xC3}}; // {039A7B88-71CF-42E3-8473-24943126B9C3}

// The text window's sets, one body, name and ruby set per speaker kind.
inline constexpr GUID GUID_TextSetNarration = {0xE6D30F0A, 0x747D, 0x4A2B, {0x9E, 0xC2, 0xD7, 0x76, 0x38, 0x96, 0x05, 0xFE}}; // {E6D30F0A-747D-4A2B-9EC2-D776389605FE}
inline constexpr GUID GUID_NameSetNarration = {0xFB34CCC5, 0x15F5, 0x4A5C, {0x9B, 0x1C, 0x3F, 0x27, 0x06, 0x57, 0x20, 0xCE}}; // {FB34CCC5-15F5-4A5C-9B1C-3F27065720CE}
inline constexpr GUID GUID_RubySetNarration = {0x05032A7E, 0x6BD6, 0x4ED6, {0xBF, 0x8C, 0xB6, 0xD1, 0xB5, 0xC3, 0x18, 0xE9}}; // {05032A7E-6BD6-4ED6-BF8C-B6D1B5C318E9}
inline constexpr GUID GUID_TextSetHero = {0x6E6944D3, 0xBBF5, 0x404A, {0xA0, 0xAE, 0xB4, 0xE5, 0x83, 0x3B, 0xFA, 0x03}}; // {6E6944D3-BBF5-404A-A0AE-B4E5833BFA03}
inline constexpr GUID GUID_NameSetHero = {0x34A3F451, 0x0EBB, 0x44D0, {0x85, 0x51, 0x76, 0xD5, 0x5B, 0xE7, 0x2F, 0x6E}}; // {34A3F451-0EBB-44D0-8551-76D55BE72F6E}
inline constexpr GUID GUID_RubySetHero = {0x5E7DB530, 0x96D0, 0x4BFF, {0x89, 0x0A, 0x0E, 0x01, 0xC8, 0x79, 0x65, 0x71}}; // {5E7DB530-96D0-4BFF-890A-0E01C8796571}
inline constexpr GUID GUID_TextSetHeroineA = {0x374EBE5A, 0x9EF9, 0x4BDA, {0xAC, 0x03, 0xA5, 0x13, 0xA8, 0x6C, 0xF7, 0xB4}}; // {374EBE5A-9EF9-4BDA-AC03-A513A86CF7B4}
inline constexpr GUID GUID_NameSetHeroineA = {0x90C68E93, 0x5CDF, 0x486D, {0xBC, 0x36, 0xC2, 0x97, 0xF8, 0x82, 0x1A, 0x96}}; // {90C68E93-5CDF-486D-BC36-C297F8821A96}
inline constexpr GUID GUID_RubySetHeroineA = {0xF7F3A683, 0x5E62, 0x4FE9, {0x9C, 0x32, 0x60, 0xFD, 0xC2, 0x81, 0x60, 0x17}}; // {F7F3A683-5E62-4FE9-9C32-60FDC2816017}
inline constexpr GUID GUID_TextSetHeroineB = {0xF9810E12, 0xA918, 0x41DC, {0x88, 0x01, 0x92, 0x0E, 0x92, 0x71, 0xA8, 0x6F}}; // {F9810E12-A918-41DC-8801-920E9271A86F}
inline constexpr GUID GUID_NameSetHeroineB = {0xD0745CC1, 0x15F2, 0x4D71, {0x92, 0xAF, 0x2F, 0x03, 0x50, 0x7B, 0xEF, 0x95}}; // {D0745CC1-15F2-4D71-92AF-2F03507BEF95}
inline constexpr GUID GUID_RubySetHeroineB = {0x7BAB67BC, 0xB7C9, 0x4640, {0xAD, 0x79, 0x46, 0x10, 0x79, 0x5C, 0x6A, 0xD3}}; // {7BAB67BC-B7C9-4640-AD79-4610795C6AD3}
inline constexpr GUID GUID_TextSetAtMark = {0xACFC4403, 0x728C, 0x4F7B, {0x8A, 0x9F, 0x21, 0x1E, 0x97, 0x32, 0x32, 0x68}}; // {ACFC4403-728C-4F7B-8A9F-211E97323268}
inline constexpr GUID GUID_NameSetAtMark = {0xCC8BA3E3, 0x2E99, 0x477F, {0xA9, 0xE0, 0xB1, 0xF5, 0xA4, 0x72, 0xEA, 0x5F}}; // {CC8BA3E3-2E99-477F-A9E0-B1F5A472EA5F}
inline constexpr GUID GUID_RubySetAtMark = {0xAC61E3A6, 0x52CB, 0x46D8, {0x88, 0x99, 0x23, 0x0B, 0x2D, 0xB4, 0xCB, 0x47}}; // {AC61E3A6-52CB-46D8-8899-230B2DB4CB47}

// Back-layer (glow) sets of the page text and the choice item styles.
inline constexpr GUID GUID_GlowSetBody = {0x951179A0, 0x3213, 0x4B34, {0x85, 0x23, 0x25, 0x75, 0xD0, 0xDD, 0x15, 0xD6}}; // {951179A0-3213-4B34-8523-2575D0DD15D6}
inline constexpr GUID GUID_GlowSetRuby = {0x6D17ABFB, 0x193E, 0x4FF7, {0x95, 0x13, 0x64, 0x29, 0x1D, 0x42, 0xD8, 0x10}}; // {6D17ABFB-193E-4FF7-9513-64291D42D810}
inline constexpr GUID GUID_MenuItemSet = {0xF0A9FED6, 0x468B, 0x4467, {0x91, 0x69, 0x1C, 0x4D, 0x09, 0xF7, 0x86, 0x36}}; // {F0A9FED6-468B-4467-9169-1C4D09F78636}
inline constexpr GUID GUID_MenuItemJumpSet = {0x9707D5AE, 0xD216, 0x4B71, {0x87, 0xD4, 0x27, 0x01, 0x92, 0xA4, 0x74, 0xBB}}; // {9707D5AE-D216-4B71-87D4-270192A474BB}

// The text window's further rows: the ruby of other speakers and the
// viewpoint persons 3 and 4.
inline constexpr GUID GUID_RubySetOther = {0xE66E9991, 0x5EA1, 0x43D7, {0x9B, 0xEA, 0x6F, 0x23, 0x54, 0xAF, 0xA0, 0x7E}}; // {E66E9991-5EA1-43D7-9BEA-6F2354AFA07E}
inline constexpr GUID GUID_TextSetViewpoint3 = {0xE50086CD, 0x4E06, 0x4C8E, {0x8A, 0xCA, 0xC0, 0x24, 0x49, 0xDA, 0x1B, 0xD7}}; // {E50086CD-4E06-4C8E-8ACA-C02449DA1BD7}
inline constexpr GUID GUID_TextSetViewpoint4 = {0x37E23242, 0x8C8A, 0x4616, {0xB4, 0x69, 0x11, 0xC2, 0xC7, 0x0F, 0xA5, 0x85}}; // {37E23242-8C8A-4616-B469-11C2C70FA585}
inline constexpr GUID GUID_RubySetViewpoint3 = {0x9EA187D7, 0x1B6C, 0x40B3, {0xA6, 0x47, 0xCF, 0xDA, 0x42, 0x27, 0xB7, 0x6E}}; // {9EA187D7-1B6C-40B3-A647-CFDA4227B76E}
inline constexpr GUID GUID_RubySetViewpoint4 = {0xCB8A6E0E, 0xB507, 0x4A79, {0x9E, 0x90, 0x98, 0x3F, 0xC8, 0xA7, 0xB6, 0x00}}; // {CB8A6E0E-B507-4A79-9E90-983FC8A7B600}

// Every set above, for code that walks them all.
inline constexpr const GUID* kGameFontSets[] = {
    &GUID_GothicSet10, &GUID_GothicSet12, &GUID_GothicSet16, &GUID_GothicSet16B, &GUID_PopupTextSet,
    &GUID_TextSetNarration, &GUID_NameSetNarration, &GUID_RubySetNarration,
    &GUID_TextSetHero, &GUID_NameSetHero, &GUID_RubySetHero,
    &GUID_TextSetHeroineA, &GUID_NameSetHeroineA, &GUID_RubySetHeroineA,
    &GUID_TextSetHeroineB, &GUID_NameSetHeroineB, &GUID_RubySetHeroineB,
    &GUID_TextSetAtMark, &GUID_NameSetAtMark, &GUID_RubySetAtMark,
    &GUID_GlowSetBody, &GUID_GlowSetRuby, &GUID_MenuItemSet, &GUID_MenuItemJumpSet,
    &GUID_RubySetOther, &GUID_TextSetViewpoint3, &GUID_TextSetViewpoint4,
    &GUID_RubySetViewpoint3, &GUID_RubySetViewpoint4,
};
