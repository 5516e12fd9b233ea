#pragma once
// The editor of a wrapped VST3 controller in a VST2 host: one IPlugView, made when the effect
// is built and kept until it closes, attached to the host's X11 window on effEditOpen and
// removed on effEditClose. VST2 hosts have no run loop to offer, so this host side serves
// one (Steinberg::Linux::IRunLoop on the view's IPlugFrame) from effEditIdle: descriptors
// that are readable and timers that are due are called there, on the host's UI thread.
#include <cstdint>

#include "platform/sdk/runloop.h"
#include "platform/vst2/aeffect.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace Steinberg {
namespace Vst {

class Vst2EditorHost final : public IPlugFrame, public Linux::RunLoop {
 public:
  using SizeWindow = void (*)(void* context, int32 width, int32 height);

  Vst2EditorHost(SizeWindow sizeWindow, void* context) : sizeWindow(sizeWindow), sizeContext(context) {}
  ~Vst2EditorHost();

  // Makes the controller's editor; false when it has none that can live in an X11 window.
  bool create(IEditController* controller);
  // Closes and releases the editor (before the controller goes).
  void destroy();

  intptr_t getRect(void* ptr);
  intptr_t open(void* window);
  intptr_t close();
  intptr_t idle();

  // IPlugFrame
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;
  // IRunLoop: Linux::RunLoop's.

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  // Lives as long as the effect.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  SizeWindow sizeWindow;
  void* sizeContext;
  IPlugView* view = nullptr;
  bool opened = false;
  ERect rect{};
};

}  // namespace Vst
}  // namespace Steinberg
