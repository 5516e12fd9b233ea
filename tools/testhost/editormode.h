#pragma once
// `qx_testhost editor <bundle> [--screenshot out.png] [--cycles N] [--test-layout] [--hand-back]
// [--dialog-tag TAG]`: opens the plug-in's editor in an X11 host window through
// IPlugView::attached with a host run loop and checks drawing, mouse and keys, timers, file
// dialogs per click (at most one; exactly one for the control of TAG) and clean closing.
// --hand-back hands every performEdit straight back to the controller, as some hosts do.
// Needs an X display (Xvfb in the tests).
int runEditorMode(int argc, char** argv);
