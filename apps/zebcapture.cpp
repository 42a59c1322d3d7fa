// zebcapture: the show in virtual time, scripted and recorded (see platform/virtual/capture.h).
#include "platform/virtual/capture.h"

int main(int argc, char** argv) { return CaptureMain(argc, argv); }
