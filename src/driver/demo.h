#pragma once
// The main routine: start-up, the timeline of six loops, shutdown and the closing text. The
// values it shares with the scenes and its fatal path live below it, in show/show.h.

// The show: takes the command line, never returns.
[[noreturn]] void ZebMain(int argc, char** argv);

// Two pieces of the timeline the host's pace and input are tested with: the start of every
// pass of every loop, and the browser's loop up to the end of its fade-out.
void BeginPass();
void RunBrowser();
