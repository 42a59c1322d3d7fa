#pragma once
// What the show needs of the machine it runs on, beyond the emulated PC services: the window
// (or a capture of it), the host's input turned into keyboard interrupts and mouse motion, the
// console key wait, and the end of the process. Two implementations, chosen at link time:
// platform/sdl (the live show) and platform/virtual (zebcapture and the tests).

// Called by the main routine before anything else. Installs the handlers for SIGINT/SIGTERM.
void HostStartup();

// Deliver what the host has for the show: keyboard bytes (through RaiseKeyboardInterrupt),
// mouse motion, window events. Main thread only; the timeline calls it where every pass begins.
// When the viewer closes the window or a SIGINT/SIGTERM arrived, calls the end handler.
void PumpHostEvents();

// The show asks to be ended from outside through this handler (it takes everything down in
// order and ends the process with status 0).
using ExternalEndHandler = void (*)();
void SetExternalEndHandler(ExternalEndHandler handler);

// The card's screen holds a new frame (called by PresentFrame after it wrote the frame).
void DisplayFrameWritten();
// The card switched mode (text, 13h, VBE), so the window may open or close.
void DisplayModeChanged();

// The console key wait of the fallback notice. Returns the key's byte, or -1 at end of input.
int HostWaitConsoleKey();

// End the process with `status` after flushing standard output.
[[noreturn]] void EndProcess(int status);
