#pragma once
// `qx_testhost fingerprint <bundle>`: hashes of what a host observes, one line per scenario.
namespace qx::testhost {
int runFingerprintMode(int argc, char** argv);
}
