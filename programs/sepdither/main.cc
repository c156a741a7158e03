// sepdither: splits an indexed picture into RED, GREEN and BLUE planes, two
// color codes per index alternating in a checkerboard.
#include "separation/separation.h"

int main(int argc, char** argv) {
  return sep::separation_main(argc, argv, sep::Variant::dithered);
}
