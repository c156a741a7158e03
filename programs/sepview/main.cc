// sepview: turns RED, GREEN and BLUE back into a picture to look at.
#include "view/view.h"

int main(int argc, char** argv) { return sepview::view_main(argc, argv); }
