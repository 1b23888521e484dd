#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  std::printf("%s: nothing to run yet\n", argv[0]);
  return 0;
}
