#pragma once
// `qx_testhost vst2 ...`: drives a module through its VST2 entry point.
int runVst2Mode(int argc, char** argv);
