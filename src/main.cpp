#include "app/launcher.h"

int main(int argc, char** argv) { return brindle::launch(argc, argv); }
