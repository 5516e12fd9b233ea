// A module that registers its own class under the view name "SameName" at static
// initialisation and reports which class its registry builds.
#include <string>

#include "vstgui/vstgui.h"

using namespace VSTGUI;

namespace {
class MarkView : public CView {
 public:
  MarkView() : CView(CRect(0, 0, 0, 0)) {}
  virtual const char* mark() const { return QX_MARK; }
};

class SameNameCreator : public ViewCreatorAdapter {
 public:
  SameNameCreator() { UIViewFactory::registerViewCreator(*this); }
  IdStringPtr getViewName() const override { return "SameName"; }
  IdStringPtr getBaseViewName() const override { return "CView"; }
  CView* create(const UIAttributes&, const IUIDescription*) const override { return new MarkView(); }
};

SameNameCreator gCreator;
}  // namespace

// Builds a "SameName" view (10 x 20) through this module's registry; answers its mark,
// "none" when the registry does not know the name, "foreign" for another class.
extern "C" __attribute__((visibility("default"))) const char* qx_registry_probe() {
  UIAttributes a;
  a.setAttribute("class", "SameName");
  a.setAttribute("size", "10, 20");
  CView* v = UIViewFactory::createView(a, nullptr);
  if (!v) return "none";
  const char* result = "foreign";
  if (auto* m = dynamic_cast<MarkView*>(v))
    result = (v->getWidth() == 10 && v->getHeight() == 20) ? m->mark() : "unsized";
  v->forget();
  return result;
}

// The resource folder this module finds from its own file.
extern "C" __attribute__((visibility("default"))) const char* qx_resource_folder() {
  static std::string folder;
  folder = getResourceFolder();
  return folder.c_str();
}
