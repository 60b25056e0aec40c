// The in-game system menu: a small list (back to the title or out of a
// scene replay, hide the text window, skip, save, load, settings, quit,
// close) shown over the running game until a choice or a cancel, turned
// into a request for the scenario player or the main window's close.
#pragma once

// At the corner: 10 pixels inside the bottom-right corner of the screen;
// otherwise at the mouse, kept on the screen. Returns once the menu closed.
void RunSystemMenu(bool atCorner);
