#pragma once
// VST2 entry: a wrapper that presents a module's VST3 processor and controller
// to a VST2 host through the AEffect ABI.
#include <cstdint>
#include "pluginterfaces/base/ipluginbase.h"

struct AEffect;
using audioMasterCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index,
                                         intptr_t value, void* ptr, float opt);

namespace Steinberg {
namespace Vst {
class Vst2Wrapper
{
public:
	// Builds a VST2 effect around the processor class `vst3ComponentID` of `factory`.
	// Returns null when the host or the factory cannot serve one.
	static AEffect* create (IPluginFactory* factory, const TUID vst3ComponentID, int32_t vst2ID,
	                        audioMasterCallback audioMaster);
};
} // namespace Vst
} // namespace Steinberg

// Supplied by each plug-in module.
AEffect* createEffectInstance (audioMasterCallback audioMaster);
bool InitModule ();
bool DeinitModule ();
