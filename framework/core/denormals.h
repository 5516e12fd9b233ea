#pragma once
// The engines' floating-point mode (qx::DenormalGuard) lives with the DSP modules, where
// the VST2 wrapper in platform/ takes it from as well.
#include "dsp/denormals.h"
