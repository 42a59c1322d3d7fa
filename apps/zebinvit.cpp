// zebinvit: the live show, in a window with sound.
#include "driver/demo.h"

int main(int argc, char** argv) { ZebMain(argc, argv); }
