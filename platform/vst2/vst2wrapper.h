#pragma once
// VST2 entry: a wrapper that presents a module's VST3 processor and controller
// to a VST2 host through the AEffect ABI (declared in aeffect.h).
#include <cstdint>
#include "platform/vst2/aeffect.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace Steinberg {
namespace Vst {
class Vst2Wrapper
{
public:
	// Builds a VST2 effect around the processor class `vst3ComponentID` of `factory`.
	// Returns null when the host or the factory cannot serve one: no audioMaster, a host
	// that answers audioMasterVersion with 0, an unknown class, or a component that does not
	// initialise. The caller keeps its reference to `factory`; the wrapper takes its own
	// references to the objects it creates and releases them on effClose, which also frees
	// the returned AEffect.
	static AEffect* create (IPluginFactory* factory, const TUID vst3ComponentID, int32_t vst2ID,
	                        audioMasterCallback audioMaster);
};
} // namespace Vst
} // namespace Steinberg

// Supplied by each plug-in module.
AEffect* createEffectInstance (audioMasterCallback audioMaster);
bool InitModule ();
bool DeinitModule ();
