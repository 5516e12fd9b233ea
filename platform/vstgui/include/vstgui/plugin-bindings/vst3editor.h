// The editor of a plug-in: built from a UI description, bound to the controller's parameters,
// and seen by the host as an IPlugView.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "public.sdk/source/vst/vsteditcontroller.h"
#include "vstgui/lib/controls.h"
#include "vstgui/lib/cview.h"
#include "vstgui/plugin-bindings/ioffscreenview.h"
#include "vstgui/uidescription/uidescription.h"

namespace VSTGUI {

enum class PlatformType : int32 { kDefaultNative = 0, kX11EmbedWindowID, kOffscreen };

class COffscreenContext;

// Makes the window-system side of a frame. Installed by the window layer; without one the
// toolkit editors only open offscreen and do not offer a platform type to hosts.
using PlatformFrameFactory = IPlatformFrame* (*)(CFrame* frame, void* parent, Steinberg::IPlugFrame* plugFrame);
void setPlatformFrameFactory(PlatformFrameFactory factory);
PlatformFrameFactory getPlatformFrameFactory();

}  // namespace VSTGUI

namespace Steinberg {
namespace Vst {

// The host side of a toolkit editor: IPlugView on the SDK's EditorView, the frame's owner and
// the offscreen driver. Reference counting of the CBaseObject side goes to the IPlugView count.
class VSTGUIEditor : public EditorView,
                     public VSTGUI::VSTGUIEditorInterface,
                     public VSTGUI::CBaseObject,
                     public IQXOffscreenView {
 public:
  VSTGUIEditor(EditController* controller, ViewRect* size = nullptr);
  ~VSTGUIEditor() noexcept override;

  // Builds the frame (attached to `parent` of `type`, or offscreen). False when it cannot.
  virtual bool open(void* parent, const VSTGUI::PlatformType& type) = 0;
  // Takes the frame down: every view is removed (observers see it) and released.
  virtual void close() = 0;

  // IPlugView
  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
  tresult PLUGIN_API attached(void* parent, FIDString type) override;
  tresult PLUGIN_API removed() override;
  tresult PLUGIN_API onWheel(float distance) override;
  tresult PLUGIN_API onKeyDown(char16 key, int16 keyMsg, int16 modifiers) override;
  tresult PLUGIN_API onKeyUp(char16 key, int16 keyMsg, int16 modifiers) override;
  tresult PLUGIN_API onSize(ViewRect* newSize) override;
  tresult PLUGIN_API canResize() override { return kResultFalse; }
  tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override;
  tresult PLUGIN_API getSize(ViewRect* size) override;
  tresult PLUGIN_API onFocus(TBool state) override;

  // IQXOffscreenView
  tresult PLUGIN_API openOffscreen() override;
  tresult PLUGIN_API closeOffscreen() override;
  tresult PLUGIN_API getOffscreenSize(int32* width, int32* height) override;
  tresult PLUGIN_API paintOffscreen(TBool all) override;
  tresult PLUGIN_API readPixels(uint32* pixels, int32 width, int32 height, int32 stride) override;
  tresult PLUGIN_API savePNG(const char8* path) override;
  int32 PLUGIN_API mouseEvent(int32 kind, double x, double y, int32 buttons) override;
  TBool PLUGIN_API wheelEvent(double x, double y, float distance, int32 buttons) override;
  int32 PLUGIN_API keyEvent(int32 character, int32 virtualKey, int32 modifiers, TBool down) override;
  void PLUGIN_API advanceTime(uint32 milliseconds) override;
  tresult PLUGIN_API getDirtyBounds(double* left, double* top, double* right, double* bottom) override;

  // CBaseObject reference counting follows the IPlugView count.
  void remember() override { addRef(); }
  void forget() override { release(); }
  VSTGUI::int32 getNbReference() const override { return static_cast<VSTGUI::int32>(EditorView::refCount); }

  // FUnknown (three interface bases share one count)
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return EditorView::addRef(); }
  uint32 PLUGIN_API release() override { return EditorView::release(); }

  // The last mouse position (for the host's wheel, which has no position).
  const VSTGUI::CPoint& getLastMousePosition() const { return lastMouse; }

 protected:
  // Lets a window layer without a host run loop catch up on each call from the host.
  void serviceFromHost();

  VSTGUI::CPoint lastMouse;
  VSTGUI::IPlatformFrame* platformFrame{nullptr};
  VSTGUI::COffscreenContext* offscreen{nullptr};
  bool offscreenOpen{false};
};

}  // namespace Vst
}  // namespace Steinberg

namespace VSTGUI {

class VST3Editor;

// The controller's optional hooks into its editor. Every operation is a no-op by default.
class VST3EditorDelegate {
 public:
  virtual ~VST3EditorDelegate() noexcept = default;
  virtual CView* createCustomView(UTF8StringPtr /*name*/, const UIAttributes& /*attributes*/,
                                  const IUIDescription* /*description*/, VST3Editor* /*editor*/) {
    return nullptr;
  }
  virtual CView* verifyView(CView* view, const UIAttributes& /*attributes*/, const IUIDescription* /*description*/,
                            VST3Editor* /*editor*/) {
    return view;
  }
  virtual bool findParameter(const CPoint& /*pos*/, Steinberg::Vst::ParamID& /*paramID*/, VST3Editor* /*editor*/) {
    return false;
  }
  virtual bool isPrivateParameter(const Steinberg::Vst::ParamID /*paramID*/) { return false; }
  virtual void didOpen(VST3Editor* /*editor*/) {}
  virtual void willClose(VST3Editor* /*editor*/) {}
};

class ParameterBinding;

// The plug-in editor. Controls whose tag is a parameter report edits to the host
// (beginEdit; setParamNormalized and, when it answers kResultOk, performEdit with the value the
// controller then holds; endEdit) and follow the parameter whenever it changes in the
// controller; labels bound to a parameter show getParamStringByValue of it. Nothing here
// depends on notify() being reached.
class VST3Editor : public Steinberg::Vst::VSTGUIEditor, public IController, public IViewAddedRemovedObserver {
 public:
  VST3Editor(Steinberg::Vst::EditController* controller, UTF8StringPtr templateName, UTF8StringPtr xmlFile);
  ~VST3Editor() noexcept override;

  bool open(void* parent, const PlatformType& type) override;
  void close() override;

  // IControlListener
  void valueChanged(CControl* control) override;
  void controlBeginEdit(CControl* control) override;
  void controlEndEdit(CControl* control) override;
  // A control that changes its tag moves to the new tag's parameter.
  void controlTagWillChange(CControl* control) override;
  void controlTagDidChange(CControl* control) override;

  // IViewAddedRemovedObserver: binds and unbinds controls.
  void onViewAdded(CFrame* frame, CView* view) override;
  void onViewRemoved(CFrame* frame, CView* view) override;

  // IController (custom-view-name views come from the delegate)
  CView* createView(const UIAttributes& attributes, const IUIDescription* description) override;
  CView* verifyView(CView* view, const UIAttributes& attributes, const IUIDescription* description) override;

  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;

  // The template's minimum and maximum size: resizable only when they differ.
  Steinberg::tresult PLUGIN_API canResize() override;
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  UIDescription* getUIDescription() const { return description; }
  const std::string& getTemplateName() const { return templateName; }
  Steinberg::Vst::EditController* getController() const { return controller; }
  VST3EditorDelegate* getDelegate() const { return delegate; }

  // Re-reads every bound parameter into its controls and label texts.
  void syncParameters();
  // Applies parameter changes that arrived on other threads than the editor's.
  void doIdleStuff() override;

 private:
  friend class ParameterBinding;
  bool buildFrame();
  void bindControl(CControl* control);
  void unbindControl(CControl* control);
  void updateControl(CControl* control, Steinberg::Vst::ParamID id);
  bool isParameter(int32 tag) const;

  std::string templateName;
  std::string xmlFile;
  UIDescription* description{nullptr};
  VST3EditorDelegate* delegate{nullptr};
  std::map<Steinberg::Vst::ParamID, ParameterBinding*> bindings;
  CRect minSize;
  CRect maxSize;
  bool opening{false};
  std::thread::id uiThread;
  std::atomic<bool> pendingChanges{false};
};

}  // namespace VSTGUI
