// Instance GUIDs under which the engine's services are published with the
// interface manager, and the GUIDs of the two default font sets. These values
// are fixed: saved data and other modules know the services by them.
//
// The instance manager and the resource tracker are published under their
// class GUIDs, the stream manager under its class GUID (VeskClassGuids.h).
#pragma once

#include "kernel/VeskGUID.h"

// system counter
inline constexpr GUID INSTID_SystemCounter = {0x379E9049, 0xF8A7, 0x44D8, {0xA2, 0x65, 0x4D, 0x3E, 0xD0, 0xCE, 0x4A, 0x09}}; // {379E9049-F8A7-44D8-A265-4D3ED0CE4A09}
// main window
inline constexpr GUID INSTID_MainWindow = {0xD1712FFB, 0x899A, 0x4F81, {0xB7, 0x9D, 0x25, 0x7A, 0x38, 0x68, 0x30, 0x11}}; // {D1712FFB-899A-4F81-B79D-257A38683011}
// image manager
inline constexpr GUID INSTID_ImageMng = {0x8FE71A95, 0x25C2, 0x4810, {0xA9, 0x86, 0x3E, 0x00, 0x91, 0x2E, 0xB8, 0x67}}; // {8FE71A95-25C2-4810-A986-3E00912EB867}
// display
inline constexpr GUID INSTID_Display = {0xA5FB230E, 0xD82E, 0x4269, {0xB2, 0xB7, 0x79, 0x0E, 0x89, 0x34, 0xB9, 0xB5}}; // {A5FB230E-D82E-4269-B2B7-790E8934B9B5}
// root job (the display's own)
inline constexpr GUID INSTID_RootJob = {0x312BFAEB, 0xA0C9, 0x4EFB, {0xA8, 0x98, 0xCD, 0x09, 0x93, 0xE5, 0x6A, 0x3D}}; // {312BFAEB-A0C9-4EFB-A898-CD0993E56A3D}
// input
inline constexpr GUID INSTID_Input = {0x6F821835, 0x6A1B, 0x4256, {0x9C, 0xAA, 0x42, 0x2D, 0xAB, 0x6C, 0x12, 0xE5}}; // {6F821835-6A1B-4256-9CAA-422DAB6C12E5}
// mouse
inline constexpr GUID INSTID_Mouse = {0xDEE4E51C, 0xDB54, 0x4636, {0x8C, 0x8E, 0x34, 0x99, 0x0A, 0x47, 0x33, 0x73}}; // {DEE4E51C-DB54-4636-8C8E-34990A473373}
// sound device
inline constexpr GUID INSTID_PcmDevice = {0x6206EF30, 0xC6BC, 0x49D2, {0xBF, 0xE8, 0xAB, 0x1F, 0xE3, 0x7E, 0x20, 0x2D}}; // {6206EF30-C6BC-49D2-BFE8-AB1FE37E202D}
// music manager
inline constexpr GUID INSTID_MusicMng = {0xEDD4E1D5, 0x35A5, 0x44C1, {0xA2, 0x6D, 0x12, 0x95, 0x25, 0xB3, 0x34, 0x0D}}; // {EDD4E1D5-35A5-44C1-A26D-129525B3340D}
// sound-effect manager
inline constexpr GUID INSTID_SeMng = {0x1D455386, 0x2F56, 0x4E0F, {0xB8, 0x80, 0xEC, 0x1B, 0x9E, 0x94, 0x3D, 0xB1}}; // {1D455386-2F56-4E0F-B880-EC1B9E943DB1}
// font maker, second key
inline constexpr GUID INSTID_FontMakerSecond = {0x69367612, 0x58C6, 0x4AB5, {0x99, 0x5C, 0xE9, 0x82, 0x93, 0x97, 0x23, 0xBF}}; // {69367612-58C6-4AB5-995C-E982939723BF}
// font maker, first key
inline constexpr GUID INSTID_FontMakerFirst = {0x87CE150D, 0xFBE8, 0x49F6, {0xB8, 0xFF, 0x63, 0x1B, 0x2A, 0x81, 0x5D, 0x28}}; // {87CE150D-FBE8-49F6-B8FF-631B2A815D28}
// second key of the system counter; never published
inline constexpr GUID INSTID_SystemCounterSecond = {0xE0B35BE0, 0x8B7A, 0x454A, {0x96, 0xF1, 0x47, 0x12, 0x6E, 0xE7, 0xFC, 0xB4}}; // {E0B35BE0-8B7A-454A-96F1-47126EE7FCB4}
// withdrawn at exit, never published
inline constexpr GUID INSTID_NoService = {0xF44C6C35, 0x8D9E, 0x4701, {0xB6, 0x6A, 0x5C, 0x21, 0xC9, 0x42, 0x8E, 0xAA}}; // {F44C6C35-8D9E-4701-B66A-5C21C9428EAA}
// the image-load front end's shared cache
inline constexpr GUID INSTID_ImageCache = {0xCBF77AC3, 0xBF0C, 0x44CA, {0x9F, 0x93, 0x58, 0x12, 0xBA, 0x3C, 0x75, 0x52}}; // {CBF77AC3-BF0C-44CA-9F93-5812BA3C7552}

// default text font set
inline constexpr GUID GUID_DefaultTextFontSet = {0x583F21A5, 0x7F69, 0x4ECB, {0xA5, 0x7D, 0xB6, 0xEB, 0x6E, 0xC4, 0xEC, 0x6C}}; // {583F21A5-7F69-4ECB-A57D-B6EB6EC4EC6C}
// default ruby font set
inline constexpr GUID GUID_DefaultRubyFontSet = {0x9DC84D2E, 0x3D74, 0x4B61, {0xAC, 0xA5, 0x32, 0x27, 0xAF, 0x9A, 0x97, 0xE1}}; // {9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}

// Every instance GUID above, for the tests that prove their hashes distinct.
inline constexpr const GUID* kAllInstanceGuids[] = {
    &INSTID_SystemCounter,
    &INSTID_MainWindow,
    &INSTID_ImageMng,
    &INSTID_Display,
    &INSTID_RootJob,
    &INSTID_Input,
    &INSTID_Mouse,
    &INSTID_PcmDevice,
    &INSTID_MusicMng,
    &INSTID_SeMng,
    &INSTID_FontMakerSecond,
    &INSTID_FontMakerFirst,
    &INSTID_SystemCounterSecond,
    &INSTID_NoService,
    &INSTID_ImageCache,
};
