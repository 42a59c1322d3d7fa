// zebcapture: the show in virtual time, scripted and recorded (see capture/capture.h).
#include "capture/capture.h"
#include "machine/console.h"

int main(int argc, char** argv) {
  PrepareConsole();
  return CaptureMain(argc, argv);
}
