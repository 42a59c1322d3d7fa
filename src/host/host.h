#pragma once
// What the show needs of the machine it runs on, beyond the emulated PC services: the window
// (or a capture of it), the host's input turned into keyboard interrupts and mouse motion, the
// console key wait, and the end of the process. Three implementations, chosen at link time:
// host/sdl (the live show), host/virtual (zebcapture and the tests) and host/web
// (the page's zebweb), each on the system's own parts from host/posix or host/windows.

// The process's main function hands the show to the host: `show` runs with the command line
// (and never returns) while the host does what it must on the process's main thread. The live
// host runs the show on a thread of its own and serves the window, its input and the end of
// the process from the main thread, as windowing systems require; the virtual host calls
// `show` directly.
// The live host first sets the card's mode hook (SetDisplayModeHook), so that the window follows
// the card from text mode to graphics and back (the web host sets it in HostStartup).
using ShowMain = void (*)(int argc, char** argv);
[[noreturn]] void RunHost(ShowMain show, int argc, char** argv);

// Called by the main routine before anything else. Installs the handlers for SIGINT/SIGTERM.
void HostStartup();

// Deliver what the host has for the show: keyboard bytes (through RaiseKeyboardInterrupt),
// mouse motion, window events. The show's thread only; the timeline calls it where every pass
// begins. A key that went down and up since the last call is delivered down now and up at the
// next call, so the pass sees it down once.
// When the viewer closes the window or a SIGINT/SIGTERM arrived, calls the end handler.
void PumpHostEvents();

// The show asks to be ended from outside through this handler (it takes everything down in
// order and ends the process with status 0).
using ExternalEndHandler = void (*)();
void SetExternalEndHandler(ExternalEndHandler handler);

// The card's screen holds a new frame (called by PresentFrame after it wrote the frame). The
// live host hands the picture to the window without waiting for it, then paces the show: it
// returns no earlier than the start of the next slot of 1/70 s after the slot in which the
// last call returned, sleeping until then. The virtual host moves its own clock instead.
void DisplayFrameWritten();

// The window's title: the invitation's name (code page 437) when the pack names one. The live
// host shows it from then on (a window not open yet opens with it; without the call it is the
// show's own, "ZEB '98"), the virtual host records it, the web host keeps it for the page.
void SetHostTitle(const char* title);

// The console key wait of the fallback notice. Returns the key's byte, or -1 at end of input.
int HostWaitConsoleKey();

// End the process with `status` after flushing standard output.
[[noreturn]] void EndProcess(int status);
