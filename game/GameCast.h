// The game's cast as the text window, the configuration page and the name
// entry know it: the hero's speaker key and the heroines' speaker names, in
// the order the text styles give them (first heroine, second, third).
#pragma once

inline constexpr char kHeroSpeakerKey[] = "主人公";
inline constexpr char kHeroineA[] = "ともえ";
inline constexpr char kHeroineB[] = "かのん";
inline constexpr char kHeroineC[] = "ひより";

inline constexpr const char* kHeroines[] = {kHeroineA, kHeroineB, kHeroineC};

// Names the hero may not take (the name entry refuses a name that holds one):
// the cast's given names and family names.
inline constexpr const char* kReservedGivenNames[] = {"ともえ", "かのん", "ひより", "すずね",
                                                      "みつき", "こはく", "はると", "りん"};
inline constexpr const char* kReservedFamilyNames[] = {"真鍋", "柊", "七瀬", "朝霧", "早乙女"};
