// sepmap: makes COLORMAP and BIGCOLOR from a palette.
#include "mapping/sepmap.h"

int main(int argc, char** argv) { return sepmap::sepmap_main(argc, argv); }
