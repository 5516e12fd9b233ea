// The chunk (effFlagsProgramChunks): the component's state, taken and given whole. Served
// under both locks: the controller's values and the processor's state.
#include "platform/vst2/effect.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

intptr_t Effect::getChunk(void** out) {
  flushToController();
  if (!out) return 0;
  *out = nullptr;
  flushToSuspendedProcessor();
  chunk.clear();
  ByteStream stream(&chunk);
  if (component->getState(&stream) != kResultOk || chunk.empty()) return 0;
  *out = chunk.data();
  return static_cast<intptr_t>(chunk.size());
}

intptr_t Effect::setChunk(const void* bytes, intptr_t size) {
  if (!bytes || size <= 0) return 0;
  ByteStream forComponent(static_cast<const uint8_t*>(bytes), static_cast<int64>(size));
  if (component->setState(&forComponent) != kResultOk) return 0;
  if (controller && !controllerIsComponent) {
    ByteStream forController(static_cast<const uint8_t*>(bytes), static_cast<int64>(size));
    controller->setComponentState(&forController);
  }
  // The processor has its values from the state; only the host's view is refreshed (once,
  // also when the controller asked for it itself).
  if (controller) params.readFrom(*controller, true);
  hostLine.owe(audioMasterUpdateDisplay);
  return 1;
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
