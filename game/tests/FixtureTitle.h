// A small title written in code for the game's end-to-end runs and the
// screens' tests: the settings seed and the game data folder "data.qvd"
// with
//   - flat-colour pictures for the brand logo (red), the title (blue) and
//     the ending (green), each 800 x 600;
//   - the script tables "_project.csv" and "_chapter.csv" and the script
//     "t02_entory_trial_web" (three pages with speakers at lines 3, 5 and 6,
//     the choice at line 7 listed as ids 3, 1, 2 where 2 is disabled and 3
//     leads back to the label already read, then id 1's branch: a chapter
//     title "浜の先" and "$exit end_a"); the chapter table names the script's
//     label in other capitals with the title "第一章　試しの浜";
//   - the text window's pictures (layout, frame, name frame, buttons,
//     toolbar, wait cursor), the choice menu's "win_menu_base.pgx" (five
//     100 x 60 patterns), the popups' frames and buttons, the gaiji;
//   - short tones for the calls, the music and the interface sounds.
// Every picture is flat colours, so a test can paint what it expects.
#pragma once

#include <cstdint>
#include <string>

// The colours, 0xRRGGBB.
inline constexpr uint32_t kFixtureLogoColour = 0xC00000;
inline constexpr uint32_t kFixtureTitleColour = 0x0000C0;
inline constexpr uint32_t kFixtureEndColour = 0x00C000;
// The text window's frame (its first pattern) and the name window's.
inline constexpr uint32_t kFixtureTextFrameColour = 0x203040;
inline constexpr uint32_t kFixtureNameFrameColour = 0x305060;
// The choice menu's item patterns 0 (plain) to 4.
inline constexpr uint32_t kFixtureMenuItemColours[5] = {0x404080, 0x6060A0, 0x8080C0, 0x202040, 0x505050};

// The text window's layout in the fixture (window coordinates).
inline constexpr int32_t kFixtureTextFrameTop = 450;
inline constexpr int32_t kFixtureTextFrameBottom = 590;

// Writes the title into folder (made when missing); false on failure. The
// engine's graphics and storage factories must be registered (the PGX
// pictures are written by the engine's own saver).
bool WriteFixtureTitle(const std::string& folder);
