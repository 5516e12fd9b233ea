// Reads a 16-channel render of QXDrums (eight stereo buses, Main first) and checks that
// every group bus carries sound and that Main is the sum of the group buses.
//   drum_bus_check <render.wav>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/testhost/wav.h"

int main (int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf (stderr, "usage: drum_bus_check <render.wav>\n");
		return 2;
	}
	qx::testhost::WavData w;
	std::string err;
	if (!qx::testhost::readWav (argv[1], w, err))
	{
		std::fprintf (stderr, "drum_bus_check: %s\n", err.c_str ());
		return 1;
	}
	if (w.channels.size () != 16)
	{
		std::fprintf (stderr, "drum_bus_check: %zu channels, 16 expected\n", w.channels.size ());
		return 1;
	}
	static const char* const kNames[8] = {"Main", "Kick", "Snare", "Toms", "Crash", "Ride", "HiHat", "Else"};
	int failures = 0;
	for (int b = 0; b < 8; ++b)
	{
		double peak = 0;
		for (int c = 0; c < 2; ++c)
			for (float x : w.channels[static_cast<size_t> (2 * b + c)])
			{
				if (!std::isfinite (x))
				{
					std::fprintf (stderr, "bus %s: not finite\n", kNames[b]);
					return 1;
				}
				peak = std::fmax (peak, std::fabs (x));
			}
		std::printf ("bus %-5s peak %.4f\n", kNames[b], peak);
		if (!(peak > 1e-3))
		{
			std::fprintf (stderr, "bus %s carries no sound\n", kNames[b]);
			++failures;
		}
	}
	// Main = the sum of the group buses, sample by sample (float sums: a small tolerance).
	double worst = 0;
	for (int c = 0; c < 2; ++c)
		for (int64_t i = 0; i < w.frames (); ++i)
		{
			double sum = 0;
			for (int b = 1; b < 8; ++b)
				sum += w.channels[static_cast<size_t> (2 * b + c)][static_cast<size_t> (i)];
			worst = std::fmax (worst, std::fabs (sum - w.channels[static_cast<size_t> (c)][static_cast<size_t> (i)]));
		}
	std::printf ("largest difference between Main and the sum of the groups: %g\n", worst);
	if (worst > 1e-5)
		++failures;
	return failures == 0 ? 0 : 1;
}
