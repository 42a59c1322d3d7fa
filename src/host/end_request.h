#pragma once
// A console program asked to end from outside, the way its system asks: SIGINT (Ctrl+C) and
// SIGTERM on Linux; Ctrl+C and Ctrl+Break on Windows, both through the console's control handler
// (one way for both keys: the C library's SIGBREAK for Ctrl+Break is not every runtime's). The
// handler only notes the request; the program takes the note where it can end in order, so a
// capture still writes everything it recorded.

// Installs the handlers; again is harmless.
void InstallEndRequestHandlers();
// Whether an end was asked for since the last call.
bool TakeEndRequest();
