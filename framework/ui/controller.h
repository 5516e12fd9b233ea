// The shape every plug-in's edit controller shares.
//
// ControllerSkeleton<Editor> is the base of each PlugController: it creates the editor
// for the view name "editor" only, keeps non-owning pointers to every open editor (a host
// may open more than one; each is dropped when it is destroyed, all on terminate),
// forwards getParamValueByString to the SDK (through the guards of controller_guards.h),
// and offers the helpers the per-plug-in operations are built from: parameter registration
// by the suite's conventions, value texts through a 32-byte buffer, the state reader that
// applies each value through the controller's own setParamNormalized in the form the
// processor takes the same stream and then asks the host to read the values again, and
// meter values and texts handed to the display views of every open editor.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "base/source/fstreamer.h"
#include "framework/core/controller_guards.h"
#include "framework/core/plugin_ids.h"
#include "framework/core/state_form.h"
#include "framework/ui/editor.h"
#include "framework/ui/valuetext.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "vstgui/plugin-bindings/vst3editor.h"

namespace qx {

// Formats `value` (narrowed to float32) with a value text into a 32-byte buffer and
// converts that as ASCII into the host's 128-unit string.
Steinberg::tresult param_string(ValueTextFunction function, Steinberg::Vst::ParamValue value,
                                Steinberg::Vst::String128 text);

// Registration by the suite's conventions (titles given as UTF-16 literals).
// "Bypass", tag 100: step count 1, default 0, kCanAutomate | kIsBypass, no units, no short title.
void add_bypass_parameter(Steinberg::Vst::ParameterContainer& parameters);
// Other on/off switches: step count 1, default 0, kCanAutomate, no units, no short title.
void add_switch_parameter(Steinberg::Vst::ParameterContainer& parameters, const Steinberg::Vst::TChar* title,
                          Steinberg::Vst::ParamID tag);
// Continuous parameters: step count 0, kCanAutomate, short title = title unless given.
void add_continuous_parameter(Steinberg::Vst::ParameterContainer& parameters, const Steinberg::Vst::TChar* title,
                              Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue defaultValue,
                              const Steinberg::Vst::TChar* units = nullptr,
                              const Steinberg::Vst::TChar* shortTitle = nullptr);

// A tag and the value text that formats it (getParamStringByValue tables).
struct TagText {
  Steinberg::Vst::ParamID tag;
  ValueTextFunction function;
};

// When `tag` is in the table: formats it (see param_string) and answers true.
bool format_tag_text(const TagText* table, std::size_t count, Steinberg::Vst::ParamID tag,
                     Steinberg::Vst::ParamValue value, Steinberg::Vst::String128 text);

// A tag whose value text prints the number scale x + offset (getParamValueByString tables).
struct LinearText {
  Steinberg::Vst::ParamID tag;
  double scale, offset;
};

// Reads a host's text back into a value: the number at its start (after any spaces; the
// unit after it is ignored) gives x = (number - offset) / scale, held within 0..1.
// False, value untouched, when the text does not start with a finite number.
bool read_linear_text(const Steinberg::Vst::TChar* string, double scale, double offset,
                      Steinberg::Vst::ParamValue& value);

// One field of a state stream as the controller reads it.
struct StateField {
  enum Kind { kFlag, kFloat };  // int32 applied as 1.0 (non-zero) or 0.0; float32 widened
  Kind kind;
  // The parameter the value goes to; kNoParameter for slots that carry none (read, dropped).
  Steinberg::int32 tag;
};
inline constexpr Steinberg::int32 kNoParameter = -1;

// What apply_state_fields did with a stream.
struct StateFieldsRead {
  bool whole = false;    // every field was read and held a value its processor takes
  bool applied = false;  // at least one value went to a parameter (setParamNormalized)
};

// Reads the fields in order with little-endian byte order and applies their values through
// controller.setParamNormalized (virtual: the plug-in's rules run) in the stream's order, in
// the form its processor's setState takes the same stream: FieldByField applies each value
// right after its read, and values applied before a failed read stay applied, as they do in
// the processor; AllOrNothing reads and checks every field first and applies nothing unless
// all were read, as the processor keeps all it held. Either way the controller shows what
// the processor plays after the same stream.
StateFieldsRead apply_state_fields(Steinberg::Vst::IEditController& controller, Steinberg::IBStreamer& streamer,
                                   const StateField* fields, std::size_t count, StateForm form);

// The values a fresh processor holds, field by field in the order of its state stream: the
// bypass word and the switch words (all off after initialize), then every value slot in
// the stream's order with its initial value from the processor's table (Desc::kInitial),
// as the double the processor holds rather than the float32 its getState writes.
// `Processor` is the plug-in's EffectProcessor on `Desc` (framework/core/processor.h).
template <class Processor, class Desc>
constexpr auto fresh_state_values() {
  constexpr std::size_t words = 1 + Processor::kSwitchIds.size();
  std::array<Steinberg::Vst::ParamValue, words + Processor::kStateOrder.size()> values{};
  for (std::size_t i = 0; i < Processor::kStateOrder.size(); ++i)
    values[words + i] = Desc::kInitial[Processor::kStateOrder[i]];
  return values;
}

// The fields of the state stream of the processor on `Desc`, as its controller reads them:
// the bypass word, the switch words (each to its switch), then one float per value slot in
// the stream's order, each to the parameter the slot holds or, for a slot that holds none
// (values the processor keeps without a parameter), to none.
template <class Processor, class Desc>
constexpr auto state_fields() {
  std::array<StateField, fresh_state_values<Processor, Desc>().size()> fields{};
  std::size_t f = 0;
  fields[f++] = {StateField::kFlag, static_cast<Steinberg::int32>(kBypassId)};
  for (auto id : Processor::kSwitchIds) fields[f++] = {StateField::kFlag, static_cast<Steinberg::int32>(id)};
  for (std::size_t slot : Processor::kStateOrder)
    fields[f++] = {StateField::kFloat,
                   slot < Desc::kParams.size() ? static_cast<Steinberg::int32>(Desc::kParams[slot]) : kNoParameter};
  return fields;
}

template <class Editor>
class ControllerSkeleton : public qx::GuardedEditControllerEx1, public VSTGUI::VST3EditorDelegate {
 public:
  ~ControllerSkeleton() noexcept override = default;

  // "editor" (exactly) gives a new editor on "plug.uidesc", template "MyEditor", kept
  // with the others already open; any other name, or none, gives null.
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override {
    if (name == nullptr || std::strcmp(name, Steinberg::Vst::ViewType::kEditor) != 0) return nullptr;
    auto* created = new Editor(this, "MyEditor", "plug.uidesc");
    editors.push_back(created);
    editorCreated(created);
    return created;
  }

  // The editor that goes is dropped; the others stay served.
  void editorDestroyed(Steinberg::Vst::EditorView* view) override {
    editors.erase(std::remove_if(editors.begin(), editors.end(),
                                 [view](Editor* e) { return static_cast<Steinberg::Vst::EditorView*>(e) == view; }),
                  editors.end());
  }

  // Keeps the parameter list, the component handler and the host context: a host may
  // still ask for texts after terminating. Only the editor pointers go.
  Steinberg::tresult PLUGIN_API terminate() override {
    editors.clear();
    return Steinberg::kResultOk;
  }

  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) override {
    return GuardedEditControllerEx1::getParamValueByString(tag, string, valueNormalized);
  }

  // The editor created last of those still there; null when none is.
  Editor* getEditor() const { return editors.empty() ? nullptr : editors.back(); }

  // fn(Editor&) for every editor still there, oldest first.
  template <class Fn>
  void forEachEditor(Fn&& fn) const {
    for (Editor* e : editors) fn(*e);
  }

  // The editor in which the user has just changed `tag`, taken once per change (see
  // DisplayEditor::takeUserChange): the first call while its control reports the change.
  // Null for a change from anywhere else (the host: automation, a generic editor, its echo
  // of the user's own edit; a state being applied; plug-in code) and for any later call
  // during the same report. For what only the user's own edit may start, once per edit, in
  // the editor it was made in.
  Editor* takeUserChange(Steinberg::Vst::ParamID tag) {
    for (Editor* e : editors)
      if (e->takeUserChange(static_cast<VSTGUI::int32>(tag))) return e;
    return nullptr;
  }

 protected:
  // Right after createView made the editor: plug-ins whose editor keeps a pointer back
  // to its controller set it here.
  virtual void editorCreated(Editor* /*created*/) {}

  // Meters and other display-only tags: the value goes to the view of every editor that
  // has one. Answers kResultOk either way.
  Steinberg::tresult showDisplayValue(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value) {
    forEachEditor([&](Editor& e) { show_meter_value(e.displayView(static_cast<VSTGUI::int32>(tag)), value); });
    return Steinberg::kResultOk;
  }

  // initialize's shape: the base's initialize first; when it fails (a second
  // initialize), answer kResultOk without registering anything; otherwise run
  // `registerParameters` and answer kResultOk. Own members are set before the call.
  template <class Register>
  Steinberg::tresult initializeWith(Steinberg::FUnknown* context, Register&& registerParameters) {
    if (EditControllerEx1::initialize(context) != Steinberg::kResultOk) return Steinberg::kResultOk;
    registerParameters();
    return Steinberg::kResultOk;
  }

  // getParamStringByValue's shape: the table's tags get their value text, every other
  // tag the SDK's own text (of the value held within 0..1: see controller_guards.h).
  Steinberg::tresult paramStringWith(const TagText* table, std::size_t count, Steinberg::Vst::ParamID tag,
                                     Steinberg::Vst::ParamValue value, Steinberg::Vst::String128 text) {
    if (format_tag_text(table, count, tag, value, text)) return Steinberg::kResultOk;
    return GuardedEditControllerEx1::getParamStringByValue(tag, value, text);
  }

  // getParamValueByString's shape: the table's tags are read back as their value texts
  // print them (see read_linear_text), every other tag as the SDK reads it (held within
  // 0..1: see controller_guards.h).
  Steinberg::tresult valueByStringWith(const LinearText* table, std::size_t count, Steinberg::Vst::ParamID tag,
                                       Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& value) {
    for (std::size_t i = 0; i < count; ++i)
      if (table[i].tag == tag) {
        if (string == nullptr) return Steinberg::kInvalidArgument;
        return read_linear_text(string, table[i].scale, table[i].offset, value) ? Steinberg::kResultOk
                                                                                : Steinberg::kResultFalse;
      }
    return GuardedEditControllerEx1::getParamValueByString(tag, string, value);
  }

  // A label with a display tag takes a text from plug-in code, in every editor that has it.
  Steinberg::tresult showDisplayText(Steinberg::Vst::ParamID tag, const char* text) {
    forEachEditor([&](Editor& e) {
      if (auto* label = dynamic_cast<VSTGUI::CTextLabel*>(e.displayView(static_cast<VSTGUI::int32>(tag))))
        label->setText(text != nullptr ? text : "");
    });
    return Steinberg::kResultOk;
  }

  // initialize's last step in an effect: the controller's current values become those its
  // processor (`Processor` on `Desc`) starts with. Each value goes through the controller's
  // own setParamNormalized in the stream's order (state_fields), so its rules (radio
  // groups, views, labels) end where a fresh processor's state would leave them; hosts ask
  // for that state only when they restore a project, and until then show and send back
  // what the controller holds. The values are the processor's own doubles, not the state's
  // float32: a host that sends every value it shows back to the processor changes nothing
  // it plays. Nothing reaches the host: the component handlers are set aside meanwhile, so
  // rules that report edits report none.
  template <class Processor, class Desc>
  void takeProcessorStart() {
    constexpr auto fields = state_fields<Processor, Desc>();
    constexpr auto values = fresh_state_values<Processor, Desc>();
    Steinberg::Vst::IComponentHandler* const handler = std::exchange(componentHandler, nullptr);
    Steinberg::Vst::IComponentHandler2* const handler2 = std::exchange(componentHandler2, nullptr);
    for (std::size_t i = 0; i < values.size(); ++i)
      if (fields[i].tag != kNoParameter)
        this->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(fields[i].tag), values[i]);
    componentHandler = handler;
    componentHandler2 = handler2;
  }

  // What follows the fields in a stream when the plug-in keeps nothing more: nothing to read.
  struct NothingAfterFields {
    Steinberg::tresult operator()(Steinberg::IBStreamer& /*streamer*/) const { return Steinberg::kResultOk; }
  };

  // setComponentState's shape: a missing stream answers kResultFalse; otherwise the fields
  // are read and applied in the processor's form (see apply_state_fields) and, once every
  // field was read, `rest` reads what the stream holds after them and gives the answer;
  // kResultFalse when a field could not be read. When any value was applied, the host is
  // asked to read the values again (restartComponent with kParamValuesChanged, once, after
  // everything is in): hosts that fill their list from the declared defaults and then hand
  // the processor's state on read the controller's values only when asked, and would go on
  // showing, and sending back, values the processor does not play; that holds for a value
  // equal to the one the controller held too. A call that applied nothing asks nothing.
  template <class Rest = NothingAfterFields>
  Steinberg::tresult readComponentState(Steinberg::IBStream* state, const StateField* fields, std::size_t count,
                                        StateForm form, Rest&& rest = {}) {
    if (state == nullptr) return Steinberg::kResultFalse;
    Steinberg::IBStreamer streamer(state, kLittleEndian);
    const StateFieldsRead read = apply_state_fields(*this, streamer, fields, count, form);
    const Steinberg::tresult result = read.whole ? rest(streamer) : Steinberg::kResultFalse;
    if (read.applied && componentHandler != nullptr)
      componentHandler->restartComponent(Steinberg::Vst::kParamValuesChanged);
    return result;
  }

  // An effect's setComponentState: the state stream of its processor (`Processor` on
  // `Desc`), fields and form as the processor's table gives them (state_fields,
  // Desc::kStateForm), then `rest` as readComponentState runs it.
  template <class Processor, class Desc, class Rest = NothingAfterFields>
  Steinberg::tresult readProcessorState(Steinberg::IBStream* state, Rest&& rest = {}) {
    static constexpr auto fields = state_fields<Processor, Desc>();
    return readComponentState(state, fields.data(), fields.size(), Desc::kStateForm, std::forward<Rest>(rest));
  }

 private:
  std::vector<Editor*> editors;  // non-owning, oldest first
};

}  // namespace qx
