// The render tests' way through a bundle: the input written as a 32-bit float WAVE file,
// the test host's render mode run on it, and the output read back.
#pragma once

#include <string>

#include "tools/testhost/wav.h"

namespace qx::test {

using qx::testhost::WavData;

// Writes `data` to `path` as 32-bit float samples; false, with the reason on stderr, when
// it cannot.
bool write_input(const std::string& path, const WavData& data);

// Runs `<host> render <bundle> <input> <output>` followed by `arguments` (" --rate 48000
// --block 441 --param 101=1 ..."). The host's exit code.
int host_render(const std::string& host, const std::string& bundle, const std::string& input, const std::string& output,
                const std::string& arguments);

// host_render, then the output read into `result`, which must have `channels` channels
// (0: any number but none).
// False, with the command and what went wrong on stderr, when the host fails or the output
// cannot be read.
bool host_render(const std::string& host, const std::string& bundle, const std::string& input,
                 const std::string& output, const std::string& arguments, WavData& result, std::size_t channels = 2);

}  // namespace qx::test
