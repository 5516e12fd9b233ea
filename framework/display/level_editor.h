// The editor and controller shapes of the plug-ins with a level display.
//
// LevelDisplayEditor: the display-tag editor (DisplayEditor) whose level view sits at tag
// 300. When a LevelView appears at that tag the editor hands it the controller's trace
// feed; when the view is removed it takes the feed back, before the base drops its
// bindings. Further display tags (meters) follow the level tag in the plug-in's order.
//
// DiagramEditor<View, tags...>: the LevelDisplayEditor of one plug-in, its level view of
// class View (diagramView) and its further display tags fixed by the type.
//
// LevelDisplayController: the controller skeleton with the trace feed. Its notify answers
// the display channel's messages ("Process Data" slots go into the feed, read at the
// plug-in's record layout with its slot conversion; "setActive" is accepted) and passes
// every other message to the SDK. Each editor it creates gets the feed, and the level
// view of every open editor reads its own lane of it. Plug-in code reaches the level
// views through forEachLevelView (all open editors), never through a kept pointer.
#pragma once

#include <initializer_list>

#include "framework/display/display_channel.h"
#include "framework/display/level.h"
#include "framework/display/level_view.h"
#include "framework/display/trace_feed.h"
#include "framework/ui/controller.h"
#include "framework/ui/editor.h"

namespace qx {

class LevelDisplayEditor : public DisplayEditor {
 public:
  static constexpr VSTGUI::int32 kLevelViewTag = 300;

  // `otherDisplayTags`: the plug-in's display tags after the level view's (meters).
  LevelDisplayEditor(Steinberg::Vst::EditController* controller, VSTGUI::UTF8StringPtr templateName,
                     VSTGUI::UTF8StringPtr xmlFile, std::initializer_list<VSTGUI::int32> otherDisplayTags = {});

  // The feed the level view takes when it appears; the controller sets it right after
  // creating the editor, before any view exists.
  void setTraceFeed(TraceFeed* feed) { traceFeed = feed; }
  TraceFeed* getTraceFeed() const { return traceFeed; }

  // The view at the level tag while it exists (null when it is no LevelView).
  LevelView* levelView() const;
  template <class View>
  View* levelViewAs() const {
    return dynamic_cast<View*>(levelView());
  }

  // Takes the feed back from the level view, then the display pointers and the base.
  void onViewRemoved(VSTGUI::CFrame* frame, VSTGUI::CView* view) override;

 protected:
  // Hands the feed to a LevelView at the level tag. Editors that override this call it.
  void displayViewAdded(VSTGUI::int32 tag, VSTGUI::CControl* control) override;

 private:
  TraceFeed* traceFeed = nullptr;
};

// The editor of a plug-in whose level view is a View: the LevelDisplayEditor with the
// plug-in's further display tags (meters, in its order) and the view at the level tag as
// what it is. Plug-ins name it (VST3EditorEx, ...); hosts never see the class.
template <class View, VSTGUI::int32... OtherDisplayTags>
class DiagramEditor : public LevelDisplayEditor {
 public:
  DiagramEditor(Steinberg::Vst::EditController* controller, VSTGUI::UTF8StringPtr templateName,
                VSTGUI::UTF8StringPtr xmlFile)
      : LevelDisplayEditor(controller, templateName, xmlFile, {OtherDisplayTags...}) {}

  // The level view while it exists, null otherwise.
  View* diagramView() const { return levelViewAs<View>(); }
};

// Editor: a LevelDisplayEditor (or one derived from it). Layout and Convert: the
// plug-in's row of the display channel's table (display_channel.h).
template <class Editor, const TraceLayout& Layout, SlotConversion Convert = nullptr>
class LevelDisplayController : public ControllerSkeleton<Editor> {
 public:
  // "Latency" (a processor whose latency follows its bus arrangement) asks the host to
  // read the latency again.
  Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override {
    if (is_latency_message(message)) {
      if (this->componentHandler) this->componentHandler->restartComponent(Steinberg::Vst::kLatencyChanged);
      return Steinberg::kResultOk;
    }
    Steinberg::tresult result = Steinberg::kResultOk;
    if (receive_display_message(message, Layout, Convert, feed, result)) return result;
    return Steinberg::Vst::EditControllerEx1::notify(message);
  }

  // Where notify leaves the display's slots for the level views.
  TraceFeed& traceFeed() { return feed; }

 protected:
  // Plug-ins that override this (to give the editor a pointer back) call it too.
  void editorCreated(Editor* created) override { created->setTraceFeed(&feed); }

  // fn(View&) for the level view of each open editor that has one of class View.
  template <class View, class Fn>
  void forEachLevelView(Fn&& fn) {
    this->forEachEditor([&](Editor& e) {
      if (View* view = e.template levelViewAs<View>()) fn(*view);
    });
  }

  // The second route into the traces: 301, 302 and 303 push the value (as float) as the
  // input, output or gain level of every level view. False for any other tag.
  bool pushTraceTag(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value) {
    if (tag < kPushInputTag || tag > kPushGainTag) return false;
    const float v = static_cast<float>(value);
    forEachLevelView<LevelView>([&](LevelView& view) {
      if (tag == kPushInputTag) view.pushInputLevel(v);
      if (tag == kPushOutputTag) view.pushOutputLevel(v);
      if (tag == kPushGainTag) view.pushGainLevel(v);
    });
    return true;
  }
  static constexpr Steinberg::Vst::ParamID kPushInputTag = 301, kPushOutputTag = 302, kPushGainTag = 303;

  // getParamValueByString's shape with a Display parameter: `displayTag` reads "Curve"
  // (1) and "Waveform" (0) back, the table's tags and every other tag as valueByStringWith.
  Steinberg::tresult levelValueByString(const LinearText* table, std::size_t count, Steinberg::Vst::ParamID displayTag,
                                        Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                                        Steinberg::Vst::ParamValue& value) {
    if (tag != displayTag) return this->valueByStringWith(table, count, tag, string, value);
    if (string == nullptr) return Steinberg::kInvalidArgument;
    return read_display_mode_text(string, value) ? Steinberg::kResultOk : Steinberg::kResultFalse;
  }

 private:
  TraceFeed feed;
};

}  // namespace qx
