// The program's entry.

#include "app/CQuibSetup.h"
#include "app/CSkelvarApp.h"

int main(int argc, char** argv) {
  CQuibSetup::InstallFactory();
  return CSkelvarApp::main(argc, argv);
}
