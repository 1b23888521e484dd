// The executable of the test bundles: one exported entry point with a visible effect.
namespace {
int gCalls = 0;
}

extern "C" __attribute__((visibility("default"))) int BundleTestEntry(int value) {
  ++gCalls;
  return value * 3 + gCalls;
}
