// zebcapture: the show in virtual time, scripted and recorded (see capture/capture.h).
#include "capture/capture.h"

int main(int argc, char** argv) { return CaptureMain(argc, argv); }
