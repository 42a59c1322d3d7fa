#pragma once
// The whole process's state back to where a fresh zebcapture starts: every subsystem's Reset*,
// the virtual host's and the capture's included (a test program links the virtual-time backend).

namespace showtest {

// Top down, as the show is taken down: the sound system first (its timer and callbacks reach
// into the show), then the show and its scenes, the capture and the host, the kernels, and the
// emulated PC last. The video card keeps the card SelectVideoCard chose.
void ResetProcessState();

}  // namespace showtest
