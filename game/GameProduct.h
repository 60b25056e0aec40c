// The demo's own names: the product, its maker, the maker's web page and
// rights notice, as the start-up's root tree and the About box give them.
#pragma once

inline constexpr char kProductName[] = "Zelvaran体験版";
inline constexpr char kProductNameAscii[] = "Zelvaran Trial";
inline constexpr char kMakerName[] = "Ondrel Soft";
inline constexpr char kProductSite[] = "https://ondrel-soft.example/";
inline constexpr char kMakerCopyright[] = "(C) Ondrel Soft";
// The About box's rights notice (with the year); its caption and title
// line are made from the names above.
inline constexpr char kAboutRightsLine[] = "Copyright (C) 2026 Ondrel Soft. All rights reserved.";
// The hero's names as the demo's scripts write them (family, given).
inline constexpr char kHeroFamilyName[] = "浜野";
inline constexpr char kHeroGivenName[] = "はると";
