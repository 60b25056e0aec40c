// The engine's result codes. Operations return 32-bit HRESULT-shaped codes;
// a negative value (bit 31 set) is a failure, anything else a success.
#pragma once

#include "platform/Win32Types.h"

// Success, nothing done: the module is already loaded.
inline constexpr HRESULT VESK_S_ALREADY_LOADED = HRESULT(0x00010100);
// General failure: not supported, not found, already exists (same as E_FAIL).
inline constexpr HRESULT VESK_E_FAIL = HRESULT(0x80004005u);
// An image surface was asked for with a width or height below 1.
inline constexpr HRESULT VESK_E_BAD_IMAGE_SIZE = HRESULT(0x80010001u);
// The factory produced no object.
inline constexpr HRESULT VESK_E_NO_OBJECT = HRESULT(0x80010002u);
// No image object was created for a result.
inline constexpr HRESULT VESK_E_NO_IMAGE = HRESULT(0x80010004u);
// A module failed to load or lacks its init export.
inline constexpr HRESULT VESK_E_MODULE = HRESULT(0x80010100u);
// Creating a device-independent bitmap failed.
inline constexpr HRESULT VESK_E_DIB = HRESULT(0x80010301u);
