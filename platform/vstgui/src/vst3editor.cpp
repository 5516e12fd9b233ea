// The editor bridge (IPlugView on EditorView), offscreen driving, and VST3Editor with its
// parameter bindings.
#include "vstgui/plugin-bindings/vst3editor.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/source/updatehandler.h"
#include "platform/sdk/utf16_to_utf8.h"
#include "pluginterfaces/gui/iplugview.h"
#include "vstgui/lib/cfileselector.h"
#include "vstgui/lib/cvstguitimer.h"

namespace Steinberg {
// Defines the storage for IQXOffscreenView's interface id, which queryInterface below compares
// requested ids against.
DEF_CLASS_IID(IQXOffscreenView)
}

namespace VSTGUI {

namespace {
// A function-local static, so the factory is null until setPlatformFrameFactory runs, whatever
// order the module's globals are built in; the X11 layer installs it when the module loads.
PlatformFrameFactory& frameFactory() {
  static PlatformFrameFactory f = nullptr;
  return f;
}

// Parameter changes reach the editor through the SDK's dependency mechanism, which needs an
// update handler in the module. It lives as long as the module (and installs itself).
void ensureUpdateHandler() {
  // The inner test keeps setUpdateHandler from running when building the static handler has
  // already installed one.
  if (!Steinberg::FObject::getUpdateHandler()) {
    static Steinberg::UpdateHandler handler;
    if (!Steinberg::FObject::getUpdateHandler()) Steinberg::FObject::setUpdateHandler(&handler);
  }
}

}  // namespace

void setPlatformFrameFactory(PlatformFrameFactory factory) { frameFactory() = factory; }
PlatformFrameFactory getPlatformFrameFactory() { return frameFactory(); }

}  // namespace VSTGUI

//------------------------------------------------------------------------
namespace Steinberg {
namespace Vst {

using namespace VSTGUI;

VSTGUIEditor::VSTGUIEditor(EditController* controller_, ViewRect* size) : EditorView(controller_, size) {}

VSTGUIEditor::~VSTGUIEditor() noexcept {
  // Drops this editor's reference to the context made by openOffscreen or paintOffscreen.
  if (offscreen) offscreen->forget();
}

tresult PLUGIN_API VSTGUIEditor::queryInterface(const TUID iid, void** obj) {
  // QUERY_INTERFACE returns on a match, so only other ids fall through to EditorView.
  QUERY_INTERFACE(iid, obj, IQXOffscreenView::iid, IQXOffscreenView)
  return EditorView::queryInterface(iid, obj);
}

tresult PLUGIN_API VSTGUIEditor::isPlatformTypeSupported(FIDString type) {
  // A null type returns false before strcmp; X11 embedding counts as supported only once a
  // platform frame factory is installed.
  if (type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 && getPlatformFrameFactory()) return kResultTrue;
  return kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::attached(void* parent, FIDString type) {
  // A second attach fails while any frame exists, including one opened by openOffscreen.
  if (isPlatformTypeSupported(type) != kResultTrue || frame) return kResultFalse;
  if (!open(parent, PlatformType::kX11EmbedWindowID)) return kResultFalse;
  // The base class records the attachment only after the frame and its window exist.
  return CPluginView::attached(parent, type);
}

tresult PLUGIN_API VSTGUIEditor::removed() {
  // A view whose attach failed has no frame, so only the base class runs.
  if (frame) close();
  return CPluginView::removed();
}

tresult PLUGIN_API VSTGUIEditor::onWheel(float distance) {
  if (!frame) return kResultFalse;
  // Gives the X11 frame's idle a chance to do its pending work for hosts without a run loop; the
  // wheel goes to the point stored by the last mouseEvent or wheelEvent.
  serviceFromHost();
  return frame->platformWheel(lastMouse, kMouseWheelAxisY, distance, 0) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::onKeyDown(char16 key, int16 keyMsg, int16 modifiers) {
  if (!frame) return kResultFalse;
  serviceFromHost();
  // The casts keep only the low byte of keyMsg and modifiers, so 0x0123 becomes 0x23.
  VstKeyCode code;
  code.character = key;
  code.virt = static_cast<unsigned char>(keyMsg);
  code.modifier = static_cast<unsigned char>(modifiers);
  // Only a result of 1 counts as handled; 0 and -1 both become kResultFalse.
  return frame->platformKeyDown(code) == 1 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::onKeyUp(char16 key, int16 keyMsg, int16 modifiers) {
  if (!frame) return kResultFalse;
  serviceFromHost();
  VstKeyCode code;
  code.character = key;
  code.virt = static_cast<unsigned char>(keyMsg);
  code.modifier = static_cast<unsigned char>(modifiers);
  return frame->platformKeyUp(code) == 1 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::onSize(ViewRect* newSize) {
  if (!newSize) return kInvalidArgument;
  // Stored even without a frame, so buildFrame takes this size when the editor opens later.
  rect = *newSize;
  if (frame) frame->setSize(newSize->getWidth(), newSize->getHeight());
  serviceFromHost();
  return kResultTrue;
}

tresult PLUGIN_API VSTGUIEditor::getSize(ViewRect* size) {
  serviceFromHost();
  return CPluginView::getSize(size);
}

tresult PLUGIN_API VSTGUIEditor::onFocus(TBool state) {
  serviceFromHost();
  return CPluginView::onFocus(state);
}

void VSTGUIEditor::serviceFromHost() {
  // X11Frame::idle services itself only when it has no host run loop; with one this does nothing.
  if (platformFrame) platformFrame->idle();
}

tresult PLUGIN_API VSTGUIEditor::checkSizeConstraint(ViewRect* r) {
  if (!r) return kInvalidArgument;
  // The editor keeps its size.
  r->right = r->left + rect.getWidth();
  r->bottom = r->top + rect.getHeight();
  return kResultTrue;
}

tresult PLUGIN_API VSTGUIEditor::openOffscreen() {
  // Offscreen and window use exclude each other: either one holds the single frame.
  if (frame || offscreenOpen) return kResultFalse;
  // The offscreen type skips the platform frame factory, so only the CFrame and its views are
  // built.
  if (!open(nullptr, PlatformType::kOffscreen) || !frame) return kResultFalse;
  offscreenOpen = true;
  if (offscreen) offscreen->forget();
  // Sized to the frame as opened; paintOffscreen makes a new context when the frame's size later
  // differs.
  offscreen = COffscreenContext::create(frame->getWidth(), frame->getHeight());
  if (!offscreen) {
    // offscreenOpen is already set, so this closes the frame that was just opened.
    closeOffscreen();
    return kResultFalse;
  }
  // A full first paint means readPixels right after opening returns a complete picture.
  frame->paint(offscreen, true);
  return kResultOk;
}

tresult PLUGIN_API VSTGUIEditor::closeOffscreen() {
  // Ends only what openOffscreen started; an editor attached to a window is closed by removed.
  if (!offscreenOpen) return kResultFalse;
  offscreenOpen = false;
  close();
  if (offscreen) {
    offscreen->forget();
    offscreen = nullptr;
  }
  return kResultOk;
}

tresult PLUGIN_API VSTGUIEditor::getOffscreenSize(int32* width, int32* height) {
  if (!frame || !width || !height) return kResultFalse;
  *width = static_cast<int32>(frame->getWidth());
  *height = static_cast<int32>(frame->getHeight());
  return kResultOk;
}

tresult PLUGIN_API VSTGUIEditor::paintOffscreen(TBool all) {
  if (!frame || !offscreen) return kResultFalse;
  const int w = cairo_image_surface_get_width(offscreen->getSurface());
  const int h = cairo_image_surface_get_height(offscreen->getSurface());
  // If the frame went from 300x200 to 400x250, the old surface no longer fits; the new one starts
  // blank, so everything is repainted.
  if (w != static_cast<int>(frame->getWidth()) || h != static_cast<int>(frame->getHeight())) {
    offscreen->forget();
    offscreen = COffscreenContext::create(frame->getWidth(), frame->getHeight());
    if (!offscreen) return kResultFalse;
    all = true;
  }
  // Parameter changes handed over from other threads reach the controls before they are drawn.
  doIdleStuff();
  frame->paint(offscreen, all != 0);
  return kResultOk;
}

tresult PLUGIN_API VSTGUIEditor::readPixels(uint32* pixels, int32 width, int32 height, int32 stride) {
  // The stride counts pixels, not bytes, and must be at least width; destination pixels beyond the
  // surface are written as 0.
  if (!offscreen || !pixels || width < 0 || height < 0 || stride < width) return kResultFalse;
  cairo_surface_t* s = offscreen->getSurface();
  // Pending cairo drawing must reach the image data before it is read directly.
  cairo_surface_flush(s);
  const int sw = cairo_image_surface_get_width(s);
  const int sh = cairo_image_surface_get_height(s);
  const int sstride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  for (int32 y = 0; y < height; ++y)
    for (int32 x = 0; x < width; ++x) {
      uint32 out = 0;
      if (x < sw && y < sh) {
        // Premultiplied to straight alpha.
        const uint32 px = *reinterpret_cast<const uint32*>(data + y * sstride + x * 4);
        const uint32 a = px >> 24;
        // Rounds to nearest and caps at 255; for alpha 128 and channel 64, (64*255+64)/128 gives
        // 128, and alpha 0 gives 0.
        auto un = [a](uint32 c) { return a == 0 ? 0u : std::min<uint32>(255u, (c * 255u + a / 2) / a); };
        out = (a << 24) | (un((px >> 16) & 0xFF) << 16) | (un((px >> 8) & 0xFF) << 8) | un(px & 0xFF);
      }
      // Computed in size_t so large strides times rows do not overflow int32.
      pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)] = out;
    }
  return kResultOk;
}

tresult PLUGIN_API VSTGUIEditor::savePNG(const char8* path) {
  if (!offscreen || !path) return kResultFalse;
  return offscreen->savePNG(path) ? kResultOk : kResultFalse;
}

int32 PLUGIN_API VSTGUIEditor::mouseEvent(int32 kind, double x, double y, int32 buttons) {
  if (!frame) return kMouseEventNotHandled;
  // Kept for onWheel, which carries no position of its own.
  lastMouse = CPoint(x, y);
  switch (kind) {
    case kMouseDown:
      return frame->platformMouseDown(lastMouse, buttons);
    case kMouseMoved:
      return frame->platformMouseMoved(lastMouse, buttons);
    case kMouseUp:
      return frame->platformMouseUp(lastMouse, buttons);
    default:
      // Unknown kinds do not reach the frame.
      return kMouseEventNotHandled;
  }
}

TBool PLUGIN_API VSTGUIEditor::wheelEvent(double x, double y, float distance, int32 buttons) {
  if (!frame) return false;
  lastMouse = CPoint(x, y);
  return frame->platformWheel(lastMouse, kMouseWheelAxisY, distance, buttons);
}

int32 PLUGIN_API VSTGUIEditor::keyEvent(int32 character, int32 virtualKey, int32 modifiers, TBool down) {
  // Returns -1 without a frame, otherwise the frame's raw result.
  if (!frame) return -1;
  VstKeyCode code;
  code.character = character;
  code.virt = static_cast<unsigned char>(virtualKey);
  code.modifier = static_cast<unsigned char>(modifiers);
  return down ? frame->platformKeyDown(code) : frame->platformKeyUp(code);
}

void PLUGIN_API VSTGUIEditor::advanceTime(uint32 milliseconds) {
  // Passes the host's elapsed time to advanceTimers, then applies pending parameter changes as an
  // idle call would.
  advanceTimers(milliseconds);
  doIdleStuff();
}

tresult PLUGIN_API VSTGUIEditor::getDirtyBounds(double* left, double* top, double* right, double* bottom) {
  // Also false when nothing is dirty, so the caller can skip painting.
  if (!frame || !frame->hasDirtyRegion() || !left || !top || !right || !bottom) return kResultFalse;
  const CRect r = frame->getDirtyBounds();
  *left = r.left;
  *top = r.top;
  *right = r.right;
  *bottom = r.bottom;
  return kResultOk;
}

}  // namespace Vst
}  // namespace Steinberg

//------------------------------------------------------------------------
namespace VSTGUI {

using Steinberg::Vst::ParamID;

// Follows one parameter for the controls bound to it.
class ParameterBinding : public Steinberg::FObject {
 public:
  // The parameter must not be null; bindControl only builds a binding after isParameter found the
  // object.
  ParameterBinding(VST3Editor* editor_, ParamID id_, Steinberg::Vst::Parameter* parameter_)
      : editor(editor_), id(id_), parameter(parameter_) {
    parameter->addRef();
    parameter->addDependent(this);
  }
  void detach() {
    // Clearing parameter makes further calls do nothing, so close, unbindControl and the
    // destructor may all reach it.
    if (!parameter) return;
    parameter->removeDependent(this);
    parameter->release();
    parameter = nullptr;
  }
  void PLUGIN_API update(Steinberg::FUnknown*, Steinberg::int32 message) override {
    if (message != IDependent::kChanged || !editor) return;
    // Views belong to the editor's thread: a change made elsewhere is handed over and
    // applied at the editor's next idle call.
    if (std::this_thread::get_id() != editor->uiThread) {
      // The binding's flag is set before the editor's; doIdleStuff clears the editor's flag first,
      // so a change is never left flagged only on the binding.
      pending.store(true);
      editor->pendingChanges.store(true);
      return;
    }
    // Plug-in code reached from here may take views down, and with them this binding.
    addRef();
    const std::vector<CControl*> list = controls;
    for (auto* c : list)
      if (parameter && std::find(controls.begin(), controls.end(), c) != controls.end()) editor->updateControl(c, id);
    release();
  }

  // Not reference counted; close and the destructor detach every binding before the editor goes.
  VST3Editor* editor;
  ParamID id;
  Steinberg::Vst::Parameter* parameter;
  // The controls whose tag is this id, each listed once.
  std::vector<CControl*> controls;
  std::atomic<bool> pending{false};

 private:
  // Private, so only release ends a binding.
  ~ParameterBinding() override { detach(); }
};

VST3Editor::VST3Editor(Steinberg::Vst::EditController* controller_, UTF8StringPtr templateName_, UTF8StringPtr xmlFile_)
    : VSTGUIEditor(controller_), templateName(templateName_ ? templateName_ : ""), xmlFile(xmlFile_ ? xmlFile_ : "") {
  // Must come before any binding registers as a dependent.
  ensureUpdateHandler();
  // Null unless the controller also implements VST3EditorDelegate.
  delegate = dynamic_cast<VST3EditorDelegate*>(controller_);
  description = new UIDescription(CResourceDescription(xmlFile));
  if (description->parse()) {
    if (const UIAttributes* a = description->getViewAttributes(templateName.c_str())) {
      CPoint size, minS, maxS;
      a->getPointAttribute("size", size);
      // Minimum and maximum default to the size, so a template giving only "size" yields equal
      // limits and canResize reports false.
      minS = size;
      maxS = size;
      a->getPointAttribute("minSize", minS);
      a->getPointAttribute("maxSize", maxS);
      minSize = CRect(CPoint(0, 0), minS);
      maxSize = CRect(CPoint(0, 0), maxS);
      // The editor's size is the template's, kept within its minimum and maximum.
      CCoord w = std::clamp(size.x, std::min(minS.x, maxS.x), std::max(minS.x, maxS.x));
      CCoord h = std::clamp(size.y, std::min(minS.y, maxS.y), std::max(minS.y, maxS.y));
      // Sizes a window cannot have leave the editor unopenable, not undefined.
      w = std::clamp(std::round(w), 0., 16384.);
      h = std::clamp(std::round(h), 0., 16384.);
      rect = Steinberg::ViewRect(0, 0, static_cast<Steinberg::int32>(w), static_cast<Steinberg::int32>(h));
    }
  }
}

VST3Editor::~VST3Editor() noexcept {
  close();
  // close returns early without a frame, so bindings left outside it are released here.
  for (auto& b : bindings) {
    b.second->detach();
    b.second->release();
  }
  bindings.clear();
  if (description) description->forget();
}

bool VST3Editor::isParameter(int32 tag) const {
  // Negative tags and ids without a parameter object are not parameters.
  return tag >= 0 && controller && controller->getParameterObject(static_cast<ParamID>(tag)) != nullptr;
}

bool VST3Editor::buildFrame() {
  // The description is parsed at most once across opens.
  if (!description || (!description->isParsed() && !description->parse())) return false;
  CView* view = description->createView(templateName.c_str(), this);
  if (!view) return false;
  // The stored size wins; only when it is zero does the view's own size decide.
  const CCoord w = rect.getWidth() > 0 ? rect.getWidth() : std::clamp(std::round(view->getWidth()), 0., 16384.);
  const CCoord h = rect.getHeight() > 0 ? rect.getHeight() : std::clamp(std::round(view->getHeight()), 0., 16384.);
  // Written as a negation so NaN sizes fail too.
  if (!(w >= 1 && h >= 1)) {
    view->forget();
    return false;
  }
  CRect vs = view->getViewSize();
  if (vs.getWidth() != w || vs.getHeight() != h) {
    vs.setWidth(w);
    vs.setHeight(h);
    view->setViewSize(vs, false);
  }
  // Parameter updates from any other thread are deferred to the idle call.
  uiThread = std::this_thread::get_id();
  frame = new CFrame(CRect(0, 0, w, h), this);
  frame->registerViewAddedRemovedObserver(this);
  // While set, bindControl only records controls; syncParameters updates them all once the views
  // are in.
  opening = true;
  frame->addView(view);
  opening = false;
  rect = Steinberg::ViewRect(0, 0, static_cast<Steinberg::int32>(w), static_cast<Steinberg::int32>(h));
  syncParameters();
  return true;
}

bool VST3Editor::open(void* parent, const PlatformType& type) {
  if (frame) return false;
  if (!buildFrame()) return false;
  if (type == PlatformType::kX11EmbedWindowID) {
    auto factory = getPlatformFrameFactory();
    // The plug frame is passed on so the platform frame can look for the host's run loop.
    platformFrame = factory ? factory(frame, parent, plugFrame) : nullptr;
    if (!platformFrame) {
      // Undoes buildFrame, including its bindings.
      close();
      return false;
    }
    frame->setPlatformFrame(platformFrame);
  }
  if (delegate) delegate->didOpen(this);
  return true;
}

void VST3Editor::close() {
  if (!frame) return;
  // A file dialog still open for this editor ends first (its delegate hears of it).
  CNewFileSelector::cancelDialogs(frame);
  if (delegate) delegate->willClose(this);
  // The frame loses its pointer before the platform frame is deleted.
  frame->setPlatformFrame(nullptr);
  delete platformFrame;
  platformFrame = nullptr;
  CFrame* f = frame;
  // Views leave one by one (observers see each), then the frame goes.
  f->close();
  frame = nullptr;
  for (auto& b : bindings) {
    b.second->detach();
    b.second->release();
  }
  bindings.clear();
}

void VST3Editor::updateControl(CControl* control, ParamID id) {
  if (!controller) return;
  const Steinberg::Vst::ParamValue v = controller->getParamNormalized(id);
  const float before = control->getValue();
  control->setValueNormalized(static_cast<float>(v));
  // Labels show the controller's text for the value; other controls are redrawn only when their
  // value actually changed.
  if (auto* label = dynamic_cast<CTextLabel*>(control)) {
    Steinberg::Vst::String128 text{};
    if (controller->getParamStringByValue(id, v, text) == Steinberg::kResultOk) {
      // Guarantees termination whatever the controller wrote.
      text[127] = 0;
      label->setText(qx::utf8_from_utf16(text, 128));
    }
  } else if (control->getValue() != before) {
    control->invalid();
  }
}

void VST3Editor::syncParameters() {
  // Copies: a text request may reach plug-in code that changes other parameters.
  std::vector<std::pair<ParamID, std::vector<CControl*>>> all;
  for (auto& b : bindings) all.emplace_back(b.first, b.second->controls);
  for (auto& entry : all)
    for (auto* c : entry.second) {
      auto it = bindings.find(entry.first);
      // The binding has gone, so its remaining controls are skipped.
      if (it == bindings.end()) break;
      auto& list = it->second->controls;
      if (std::find(list.begin(), list.end(), c) != list.end()) updateControl(c, entry.first);
    }
}

void VST3Editor::doIdleStuff() {
  // exchange clears the flag; a change flagged after this point waits for the next call.
  if (!pendingChanges.exchange(false)) return;
  std::vector<std::pair<ParamID, std::vector<CControl*>>> due;
  for (auto& b : bindings)
    if (b.second->pending.exchange(false)) due.emplace_back(b.first, b.second->controls);
  for (auto& entry : due)
    for (auto* c : entry.second) {
      auto it = bindings.find(entry.first);
      if (it == bindings.end()) break;
      auto& list = it->second->controls;
      if (std::find(list.begin(), list.end(), c) != list.end()) updateControl(c, entry.first);
    }
}

void VST3Editor::bindControl(CControl* control) {
  const int32 tag = control->getTag();
  if (!isParameter(tag)) return;
  const auto id = static_cast<ParamID>(tag);
  auto it = bindings.find(id);
  if (it == bindings.end())
    it = bindings.emplace(id, new ParameterBinding(this, id, controller->getParameterObject(id))).first;
  auto& list = it->second->controls;
  if (std::find(list.begin(), list.end(), control) == list.end()) list.push_back(control);
  // During buildFrame the update waits for syncParameters; an unopened editor does none.
  if (!opening && frame) updateControl(control, id);
}

void VST3Editor::unbindControl(CControl* control) {
  // A control sits in one binding at most, so the search ends at the first match.
  for (auto it = bindings.begin(); it != bindings.end(); ++it) {
    auto& list = it->second->controls;
    auto pos = std::find(list.begin(), list.end(), control);
    if (pos == list.end()) continue;
    list.erase(pos);
    if (list.empty()) {
      it->second->detach();
      it->second->release();
      // Erasing invalidates the iterator, which is why the loop returns right after.
      bindings.erase(it);
    }
    return;
  }
}

void VST3Editor::onViewAdded(CFrame*, CView* view) {
  if (auto* control = dynamic_cast<CControl*>(view)) bindControl(control);
}

void VST3Editor::onViewRemoved(CFrame*, CView* view) {
  if (auto* control = dynamic_cast<CControl*>(view)) unbindControl(control);
}

CView* VST3Editor::createView(const UIAttributes& attributes, const IUIDescription* desc) {
  const std::string* name = attributes.getAttributeValue("custom-view-name");
  // Only views with a custom view name and a delegate are built here; null lets the description
  // build the view.
  if (!delegate || !name) return nullptr;
  return delegate->createCustomView(name->c_str(), attributes, desc, this);
}

CView* VST3Editor::verifyView(CView* view, const UIAttributes& attributes, const IUIDescription* desc) {
  return delegate ? delegate->verifyView(view, attributes, desc, this) : view;
}

void VST3Editor::valueChanged(CControl* control) {
  const int32 tag = control->getTag();
  if (!isParameter(tag)) return;
  const auto id = static_cast<ParamID>(tag);
  // The host receives the value read back from the controller, and only when the controller
  // accepted the new one.
  if (controller->setParamNormalized(id, control->getValueNormalized()) == Steinberg::kResultOk)
    controller->performEdit(id, controller->getParamNormalized(id));
}

void VST3Editor::controlBeginEdit(CControl* control) {
  const int32 tag = control->getTag();
  if (isParameter(tag)) controller->beginEdit(static_cast<ParamID>(tag));
}

void VST3Editor::controlEndEdit(CControl* control) {
  const int32 tag = control->getTag();
  if (isParameter(tag)) controller->endEdit(static_cast<ParamID>(tag));
}

void VST3Editor::controlTagWillChange(CControl* control) {
  // A tag change unbinds under the old tag here and rebinds under the new one afterwards, only for
  // controls in this frame.
  if (frame && control->getFrame() == frame) unbindControl(control);
}

void VST3Editor::controlTagDidChange(CControl* control) {
  if (frame && control->getFrame() == frame) bindControl(control);
}

Steinberg::tresult PLUGIN_API VST3Editor::canResize() {
  // Resizable exactly when the template's minimum and maximum differ.
  return minSize.getWidth() != maxSize.getWidth() || minSize.getHeight() != maxSize.getHeight()
             ? Steinberg::kResultTrue
             : Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API VST3Editor::checkSizeConstraint(Steinberg::ViewRect* r) {
  if (!r) return Steinberg::kInvalidArgument;
  if (canResize() != Steinberg::kResultTrue) return VSTGUIEditor::checkSizeConstraint(r);
  // Swapped limits are tolerated; for limits 400 and 800, a width of 1000 becomes 800.
  auto clampTo = [](Steinberg::int32 v, CCoord a, CCoord b) {
    const auto lo = static_cast<Steinberg::int32>(std::min(a, b));
    const auto hi = static_cast<Steinberg::int32>(std::max(a, b));
    return std::clamp(v, lo, hi);
  };
  r->right = r->left + clampTo(r->getWidth(), minSize.getWidth(), maxSize.getWidth());
  r->bottom = r->top + clampTo(r->getHeight(), minSize.getHeight(), maxSize.getHeight());
  return Steinberg::kResultTrue;
}

CMessageResult VST3Editor::notify(CBaseObject* sender, IdStringPtr message) {
  return CBaseObject::notify(sender, message);
}

}  // namespace VSTGUI
