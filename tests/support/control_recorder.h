// A control's listener that keeps every report of the control, for tests of controls and
// of the buttons built on them.
#pragma once

#include <string>
#include <vector>

#include "vstgui/vstgui.h"

namespace qx::test {

// What a control tells its listener, in order: "begin", "change <value>", "end".
struct ControlRecorder : VSTGUI::IControlListener {
  std::vector<std::string> events;
  void valueChanged(VSTGUI::CControl* c) override { events.push_back("change " + std::to_string(c->getValue())); }
  void controlBeginEdit(VSTGUI::CControl*) override { events.push_back("begin"); }
  void controlEndEdit(VSTGUI::CControl*) override { events.push_back("end"); }
  // Reports that start with `prefix`.
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
  }
  // The reports as letters: b(egin), p (a change), e(nd).
  std::string kinds() const {
    std::string s;
    for (const auto& e : events) s += e == "begin" ? 'b' : e == "end" ? 'e' : 'p';
    return s;
  }
};

}  // namespace qx::test
