#pragma once
// `qx_testhost snapshot <bundle> <out.png>`: the editor drawn offscreen while the plug-in plays.

namespace qx::testhost {

int runSnapshotMode(int argc, char** argv);

}  // namespace qx::testhost
