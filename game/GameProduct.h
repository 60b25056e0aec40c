// The demo's own names: the product, its maker, the maker's web page and
// rights notice, as the start-up's root tree and the About box give them.
#pragma once

inline constexpr char kProductName[] = "Zelvaran体験版";
inline constexpr char kProductNameAscii[] = "Zelvaran Trial";
inline constexpr char kMakerName[] = "Ondrel Soft";
inline constexpr char kProductSite[] = "https://ondrel-soft.example/";
inline constexpr char kMakerCopyright[] = "(C) Ondrel Soft";
// The About box: its caption, then the title line, the rights notice with
// the year and the web address (an empty line after the title).
inline constexpr char kAboutCaption[] = "Zelvaran体験版 について";
inline constexpr char kAboutTitleLine[] = "Zelvaran体験版 (Zelvaran Trial)";
inline constexpr char kAboutRightsLine[] = "Copyright (C) 2026 Ondrel Soft. All rights reserved.";
