#include "tools/testhost/vst2mode.h"
#include <cstdio>

int runVst2Mode (int, char**)
{
	std::fprintf (stderr, "VST2 mode is not available in this build\n");
	return 2;
}
