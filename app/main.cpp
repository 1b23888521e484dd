// The program's entry.

#include "app/CSkelvarApp.h"

int main(int argc, char** argv) { return CSkelvarApp::main(argc, argv); }
