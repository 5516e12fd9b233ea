// The shape every plug-in editor shares: a VST3Editor on "plug.uidesc" that keeps
// non-owning pointers to the controls carrying the plug-in's display tags (meters,
// labels, diagram views), so the controller can hand values to them.
//
// A pointer exists only while its view does: it is set when the view is added and
// cleared when the view is removed, which happens while the editor closes, before the
// editor itself is gone. Users test the editor pointer and the view pointer first.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

#include "vstgui/plugin-bindings/vst3editor.h"
#include "vstgui/vstgui.h"

namespace qx {

class DisplayEditor : public VSTGUI::VST3Editor {
 public:
  static constexpr std::size_t kMaxDisplayTags = 8;

  // `displayTags` in the plug-in's order (the order removal searches); at most
  // kMaxDisplayTags, extra tags are ignored.
  DisplayEditor(Steinberg::Vst::EditController* controller, VSTGUI::UTF8StringPtr templateName,
                VSTGUI::UTF8StringPtr xmlFile, std::initializer_list<VSTGUI::int32> displayTags);
  // Takes the views down while this part of the editor still exists, so the display
  // pointers are cleared even when the host never removed the view.
  ~DisplayEditor() noexcept override;

  // A control whose tag is a display tag becomes that tag's view (every matching tag);
  // then the plug-in's hook, then the base. Views that are no controls are ignored.
  void onViewAdded(VSTGUI::CFrame* frame, VSTGUI::CView* view) override;
  // Clears the display pointer equal to the view, then the base drops its bindings.
  void onViewRemoved(VSTGUI::CFrame* frame, VSTGUI::CView* view) override;

  // The control of a display tag, or null while it has no view (or the tag is none).
  VSTGUI::CControl* displayView(VSTGUI::int32 tag) const;
  std::size_t displayTagCount() const { return count; }

  // A control of this editor reports its change: the base hands the control's value to the
  // controller's setParamNormalized, then tells the host (performEdit), which may hand the
  // value straight back to setParamNormalized while the report still runs, once or more.
  // takeUserChange(tag) answers true once per report, to the first call that asks, which is
  // the controller applying the user's own value; every later call (the host's echo, values
  // plug-in code or a state applies meanwhile) is no user's change.
  void valueChanged(VSTGUI::CControl* control) override;
  bool takeUserChange(VSTGUI::int32 tag);

 protected:
  // Called for each display tag a newly added control takes (the amp fills its file label).
  virtual void displayViewAdded(VSTGUI::int32 /*tag*/, VSTGUI::CControl* /*control*/) {}
  // Adds a display tag after those given to the constructor (before any view exists).
  void addDisplayTag(VSTGUI::int32 tag);

 private:
  std::array<VSTGUI::int32, kMaxDisplayTags> tags{};
  std::array<VSTGUI::CControl*, kMaxDisplayTags> views{};
  std::size_t count = 0;
  bool userChangePending = false;   // a report runs whose change nobody has taken yet
  VSTGUI::int32 userChangeTag = 0;  // the tag of that report's control
};

// The editor of the bass amp, the exciter and the drum sampler: the display views of
// DisplayEditor (a removed view's pointer is cleared before the base drops its bindings),
// and a message handler that answers every toolkit message as handled and does nothing
// else, so VST3Editor's own message handling never runs for these plug-ins.
class QuietDisplayEditor : public DisplayEditor {
 public:
  using DisplayEditor::DisplayEditor;
  VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;
};

// Hands a meter value to a display view: the value rounded to float, then a redraw
// request. Nothing happens when the view does not exist.
void show_meter_value(VSTGUI::CControl* view, double value);

}  // namespace qx
