/*
 * Writes the inputs and runs the test host as a child process through the shell, then reads its
 * output back. The two-argument host_render builds the command; the overload with a result runs it
 * and then checks what came out.
 */
#include "tests/support/host_render.h"

#include <cstdio>
#include <cstdlib>

namespace qx::test {

namespace {
std::string command(const std::string& host, const std::string& bundle, const std::string& input,
                    const std::string& output, const std::string& arguments) {
  // Each path is quoted so that spaces stay inside one word, and `arguments` is appended as given,
  // so it must begin with its own space.
  return "\"" + host + "\" render \"" + bundle + "\" \"" + input + "\" \"" + output + "\"" + arguments;
}
}  // namespace

bool write_input(const std::string& path, const WavData& data) {
  std::string err;
  if (qx::testhost::writeWav(path, data, qx::testhost::WavFormat::Float32, err)) return true;
  std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), err.c_str());
  return false;
}

int host_render(const std::string& host, const std::string& bundle, const std::string& input, const std::string& output,
                const std::string& arguments) {
  // The value from std::system is passed on unchanged; the overload below treats only 0 as
  // success.
  return std::system(command(host, bundle, input, output, arguments).c_str());
}

bool host_render(const std::string& host, const std::string& bundle, const std::string& input,
                 const std::string& output, const std::string& arguments, WavData& result, std::size_t channels) {
  const int rc = host_render(host, bundle, input, output, arguments);
  std::string err;
  // The output is read only after a zero result, so a file left by an earlier run is never taken.
  const bool read = rc == 0 && qx::testhost::readWav(output, result, err);
  // With channels 0, any non-empty result passes. Otherwise the count must match: a mono file
  // fails the default of 2.
  if (read && (channels == 0 ? !result.channels.empty() : result.channels.size() == channels)) return true;
  std::fprintf(stderr, "FAIL %s: render failed (%d) %s\n", command(host, bundle, input, output, arguments).c_str(), rc,
               err.c_str());
  return false;
}

}  // namespace qx::test
