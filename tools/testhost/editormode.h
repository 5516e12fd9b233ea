#pragma once
// `qx_testhost editor <bundle> [--screenshot out.png] [--cycles N] [--test-layout]`: opens the plug-in's editor
// in an X11 host window through IPlugView::attached with a host run loop and checks drawing,
// mouse and keys, timers and clean closing. Needs an X display (Xvfb in the tests).
int runEditorMode(int argc, char** argv);
