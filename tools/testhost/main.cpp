// qx_testhost: the project's VST3 test host.
#include "tools/testhost/checks.h"
#include "tools/testhost/modes.h"
#include "tools/testhost/vst2mode.h"

#include <cstdio>
#include <cstring>

static void usage ()
{
	std::fprintf (stderr,
	              "usage: qx_testhost <mode> ...\n"
	              "  check  <bundle> [--quick|--full|--scale X] [--seed N] [--only TEXT] [--contract-only] [--no-fork] [-v]\n"
	              "  render <bundle> <in.wav|-> <out.wav> [--rate R] [--block B] [--param id=value ...] [--notes] [--midi file.mid] [--all-buses] [--seconds S] [--pcm16]\n"
	              "  bench  <bundle> [--param id=value ...] [--runs N] [--seconds S]\n"
	              "  vst2   <module.so> ...\n");
}

int main (int argc, char** argv)
{
	if (argc < 2)
	{
		usage ();
		return 2;
	}
	const char* mode = argv[1];
	if (std::strcmp (mode, "check") == 0)
		return qx::testhost::runCheckMode (argc - 2, argv + 2);
	if (std::strcmp (mode, "render") == 0)
		return qx::testhost::runRenderMode (argc - 2, argv + 2);
	if (std::strcmp (mode, "bench") == 0)
		return qx::testhost::runBenchMode (argc - 2, argv + 2);
	if (std::strcmp (mode, "vst2") == 0)
		return runVst2Mode (argc - 1, argv + 1); // argv[0] is "vst2", argv[1] the module
	usage ();
	return 2;
}
