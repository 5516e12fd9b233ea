// The compressor's controller and editor: parameters and their texts, meters, and the
// level display fed from the processor's "Process Data" messages.
#pragma once

#include "framework/core/module.h"
#include "framework/ui/controller.h"
#include "framework/ui/editor.h"
#include "plugins/compressor/compressor_ids.h"
#include "plugins/compressor/diagram_compress_view.h"
#include "plugins/compressor/trace_feed.h"

namespace Steinberg::Vst::QXCompress {

// Keeps the diagram view and the three meters; hands the controller's trace feed to the
// diagram view while it exists.
class CompressEditor : public qx::DisplayEditor {
 public:
  CompressEditor(EditController* controller, VSTGUI::UTF8StringPtr templateName, VSTGUI::UTF8StringPtr xmlFile);

  qx::DiagramCompressView* diagramView() const;
  VSTGUI::CControl* meterIn() const { return displayView(kTagMeterIn); }
  VSTGUI::CControl* meterOut() const { return displayView(kTagMeterOut); }
  VSTGUI::CControl* meterComp() const { return displayView(kTagMeterComp); }

  void setTraceFeed(qx::TraceFeed* feed) { traceFeed = feed; }
  void onViewRemoved(VSTGUI::CFrame* frame, VSTGUI::CView* view) override;

 protected:
  void displayViewAdded(VSTGUI::int32 tag, VSTGUI::CControl* control) override;

 private:
  qx::TraceFeed* traceFeed = nullptr;
};

class PlugController : public qx::ControllerSkeleton<CompressEditor>, public qx::ZeroFilledStorage {
 public:
  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) override;
  // The texts of Gain, Limit, Ratio, Attack, Decay and Display read back into their
  // values (a number alone is a number of dB, ms, or the n of "n:1"); other tags as the SDK.
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) override;
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override;
  tresult PLUGIN_API setComponentState(IBStream* state) override;
  tresult PLUGIN_API notify(IMessage* message) override;

  // Where notify leaves the display's slots for the diagram view.
  qx::TraceFeed& traceFeed() { return feed; }

 protected:
  void editorCreated(CompressEditor* created) override { created->setTraceFeed(&feed); }

 private:
  qx::DiagramCompressView* diagram() const { return editor != nullptr ? editor->diagramView() : nullptr; }

  qx::TraceFeed feed;
};

}  // namespace Steinberg::Vst::QXCompress
