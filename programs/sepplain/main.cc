// sepplain: splits an indexed picture into RED, GREEN and BLUE planes, one
// color code per index.
#include "separation/separation.h"

int main(int argc, char** argv) {
  return sep::separation_main(argc, argv, sep::Variant::plain);
}
