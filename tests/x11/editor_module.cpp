// A test module with an editor: the fixture's gain effect with a window of its own, used by
// the test host's editor mode. Its class IDs and VST2 ID are its own.
#include <cstring>

#include "framework/core/module.h"
#include "tests/fixture/fixture_controller.h"
#include "tests/fixture/fixture_processor.h"
#include "vstgui/lib/cvstguitimer.h"
#include "vstgui/plugin-bindings/vst3editor.h"
#include "vstgui/vstgui.h"

namespace qx::editortest {
inline constexpr PluginIdentity kIdentity{"QXEditorTest",
                                          "QXEditorTestController",
                                          kSubDistortion,
                                          {0x5E1D7A20, 0x4B3C11E0, 0x9D27C3A1, 0x6F0B2E51},
                                          {0x5E1D7A20, 0x4B3C11E0, 0x9D27C3A1, 0x6F0B2E52},
                                          fourcc("QXET")};
}

namespace Steinberg::Vst::QXEditorTest {

// The fixture's gain effect under this module's own identity.
using PlugProcessor = QXFixture::GainProcessor<qx::editortest::kIdentity>;

// A view with a 50 ms timer, as the diagram views have: each tick flips its colour
// (red, green), so a host sees the timer run and the dirty area repainted.
class TickView : public VSTGUI::CView {
 public:
  explicit TickView(const VSTGUI::CRect& r) : CView(r) { timer = new VSTGUI::CVSTGUITimer(this, 50, true); }
  ~TickView() noexcept override { timer->forget(); }
  VSTGUI::CMessageResult notify(VSTGUI::CBaseObject*, VSTGUI::IdStringPtr message) override {
    if (message != VSTGUI::CVSTGUITimer::kMsgTimer) return VSTGUI::kMessageUnknown;
    phase = !phase;
    setDirty(true);
    return VSTGUI::kMessageNotified;
  }
  void draw(VSTGUI::CDrawContext* context) override {
    context->setFillColor(phase ? VSTGUI::CColor(0, 200, 0, 255) : VSTGUI::CColor(200, 0, 0, 255));
    context->drawRect(getViewSize(), VSTGUI::kDrawFilled);
    setDirty(false);
  }

 private:
  VSTGUI::CVSTGUITimer* timer;
  bool phase{false};
};

class PlugController : public QXFixture::PlugController, public VSTGUI::VST3EditorDelegate {
 public:
  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  IPlugView* PLUGIN_API createView(FIDString name) override {
    if (name && std::strcmp(name, ViewType::kEditor) == 0)
      return new VSTGUI::VST3Editor(this, "MyEditor", "plug.uidesc");
    return nullptr;
  }
  VSTGUI::CView* createCustomView(VSTGUI::UTF8StringPtr name, const VSTGUI::UIAttributes& attributes,
                                  const VSTGUI::IUIDescription*, VSTGUI::VST3Editor*) override {
    if (!name || std::strcmp(name, "Ticker") != 0) return nullptr;
    VSTGUI::CPoint origin, size;
    attributes.getPointAttribute("origin", origin);
    attributes.getPointAttribute("size", size);
    return new TickView(VSTGUI::CRect(origin, size));
  }
};

}  // namespace Steinberg::Vst::QXEditorTest

QX_PLUGIN_MODULE(qx::editortest::kIdentity, Steinberg::Vst::QXEditorTest::PlugProcessor,
                 Steinberg::Vst::QXEditorTest::PlugController)
