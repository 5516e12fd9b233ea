// The module's registry of view creators. Each module that links the toolkit has its own
// registry (hidden symbols), usable from static constructors in any order.
#pragma once

#include "vstgui/uidescription/iviewcreator.h"

namespace VSTGUI {

class UIViewFactory {
 public:
  // Keeps a pointer to `creator` (which must live as long as the module). A later creator
  // with the same name replaces the earlier one.
  static void registerViewCreator(const IViewCreator& creator);
  static void unregisterViewCreator(const IViewCreator& creator);
  static const IViewCreator* getViewCreator(const std::string& viewName);

  // Creates a view of class attributes["class"] and applies the attributes of its class
  // chain, from the root base (CView) to the class itself. Null when the class is unknown.
  static CView* createView(const UIAttributes& attributes, const IUIDescription* description);
  // Applies the attributes of `className`'s chain to an existing view.
  static bool applyAttributes(CView* view, const std::string& className, const UIAttributes& attributes,
                              const IUIDescription* description);
};

}  // namespace VSTGUI
