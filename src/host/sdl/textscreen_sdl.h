#pragma once
// The window as the PC's screen in text mode, for a show started without a terminal (from a
// desktop's menu or a file manager), where its closing text would otherwise go unseen: the
// card's text memory drawn with the text mode's font, at 640 x 400 shown 4:3 as the pictures
// are. Main thread only (no SDL header here).
struct SDL_Renderer;
struct SDL_Rect;

// At each mode change the window follows: in text mode, with neither standard input nor output
// a terminal and on a display that shows something (not SDL's dummy or offscreen driver), the
// text screen is uploaded from the card and true returned, so the window stays; otherwise the
// text screen is off and false returned.
bool TextScreenFollowsCard(SDL_Renderer* renderer);
// Draws the text screen into `target` when it is on; returns whether it did.
bool DrawTextScreen(SDL_Renderer* renderer, const SDL_Rect& target);
// The show has ended: with the text screen on, it is uploaded once more (the closing text is
// in the card's memory by now) and stays until a key, a click, the window's close, SIGINT or
// SIGTERM; `redraw` draws the whole window. Returns at once when the text screen is off.
void WaitOnTextScreen(SDL_Renderer* renderer, void (*redraw)());
// Before the renderer goes.
void ForgetTextScreen();
