// qx_testhost: the project's VST3 test host.
#include <cstdio>
#include <cstring>

#include "tools/testhost/checks.h"
#include "tools/testhost/editormode.h"
#include "tools/testhost/fingerprintmode.h"
#include "tools/testhost/modes.h"
#include "tools/testhost/snapshotmode.h"
#include "tools/testhost/vst2mode.h"
#ifdef QX_SANITIZE
#include <dlfcn.h>
#endif

static void usage() {
  std::fprintf(
      stderr,
      "usage: qx_testhost <mode> ...\n"
      "  check  <bundle> [--quick|--full|--scale X] [--seed N] [--only TEXT] [--contract-only] [--exempt CHECK[:IDS]] "
      "[--no-fork] [-v]\n"
      "  render <bundle> <in.wav|-> <out.wav> [--rate R] [--block B] [--param id=value ...] [--notes] [--midi "
      "file.mid] [--all-buses] [--seconds S] [--pcm16]\n"
      "  bench  <bundle> [--param id=value ...] [--runs N] [--seconds S]\n"
      "  vst2   <module.so> [--rate HZ] [--block FRAMES] [--exempt CHECK[:IDS]]\n"
      "  editor <bundle> [--screenshot out.png] [--cycles N] [--test-layout] [--hand-back] [--dialog-tag TAG]\n"
      "  snapshot <bundle> <out.png> [--seconds S]\n"
      "  fingerprint <bundle> [--quick]\n");
}

int main(int argc, char** argv) {
#ifdef QX_SANITIZE
  // pixman (drawn with by every editor's module) builds process-wide tables when it is
  // loaded and never frees them. Unloaded together with a module, those tables would be
  // reported as that module's leaks, from code no longer mapped; kept loaded, they stay
  // reachable and every leak that is reported is the module's own.
  dlopen("libpixman-1.so.0", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
#endif
  if (argc < 2) {
    usage();
    return 2;
  }
  const char* mode = argv[1];
  if (std::strcmp(mode, "check") == 0) return qx::testhost::runCheckMode(argc - 2, argv + 2);
  if (std::strcmp(mode, "render") == 0) return qx::testhost::runRenderMode(argc - 2, argv + 2);
  if (std::strcmp(mode, "bench") == 0) return qx::testhost::runBenchMode(argc - 2, argv + 2);
  if (std::strcmp(mode, "vst2") == 0) return runVst2Mode(argc - 1, argv + 1);  // argv[0] is "vst2", argv[1] the module
  if (std::strcmp(mode, "editor") == 0) return runEditorMode(argc - 2, argv + 2);
  if (std::strcmp(mode, "snapshot") == 0) return qx::testhost::runSnapshotMode(argc - 2, argv + 2);
  if (std::strcmp(mode, "fingerprint") == 0) return qx::testhost::runFingerprintMode(argc - 2, argv + 2);
  usage();
  return 2;
}
