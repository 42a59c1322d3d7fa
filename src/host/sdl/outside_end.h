#pragma once
// The live show ended from outside its window: Ctrl+C and SIGTERM on Linux; Ctrl+C, Ctrl+Break
// and the console window closed on Windows. The handlers only note it; the show's thread takes
// the note where a pass begins, where its window is about to open or a console key wait
// returns, and ends the show the normal way.

// Installs the handlers (once, on the main thread, before the show's thread starts).
void InstallOutsideEndHandlers();
// Whether an end came from outside since the last call.
bool TakeOutsideEnd();
