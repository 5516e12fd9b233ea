#include "platform/vst2/vst2wrapper.h"

namespace Steinberg {
namespace Vst {
AEffect* Vst2Wrapper::create (IPluginFactory*, const TUID, int32_t, audioMasterCallback)
{
	return nullptr; // no VST2 support yet
}
} // namespace Vst
} // namespace Steinberg
