// A UI description ("plug.uidesc"): bitmaps, fonts, colours, control tags and templates in
// the usual XML spelling, read with expat.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vstgui/lib/controls.h"
#include "vstgui/uidescription/iviewcreator.h"

namespace VSTGUI {

// Builds views for a description and resolves their listeners.
class IController : public IControlListener {
 public:
  // Called for every view built, before it is added to its parent; answer the view to use.
  virtual CView* verifyView(CView* view, const UIAttributes& /*attributes*/, const IUIDescription* /*description*/) {
    return view;
  }
  virtual int32 getTagForName(UTF8StringPtr /*name*/, int32 registeredTag) const { return registeredTag; }
  virtual IControlListener* getControlListener(UTF8StringPtr /*controlTagName*/) { return this; }
  virtual CView* createView(const UIAttributes& /*attributes*/, const IUIDescription* /*description*/) {
    return nullptr;
  }
};

class UIDescription : public CBaseObject, public IUIDescription {
 public:
  // `fileName` is found in the module's resource folder unless it is an absolute path.
  explicit UIDescription(const CResourceDescription& xmlFile);
  ~UIDescription() noexcept override;

  // Reads the file (or, with parseText, a string). False when it is missing or not well-formed.
  bool parse();
  bool parseText(const std::string& xml);
  bool isParsed() const { return parsed; }

  // Builds the template's views; controls report to `controller`. Null for an unknown template.
  CView* createView(UTF8StringPtr templateName, IController* controller);
  // Template attributes (size, minSize, maxSize, ...), or null.
  const UIAttributes* getViewAttributes(UTF8StringPtr templateName) const;
  bool getTemplateNames(std::vector<std::string>& names) const;

  CBitmap* getBitmap(UTF8StringPtr name) const override;
  CFontDesc* getFont(UTF8StringPtr name) const override;
  bool getColor(UTF8StringPtr name, CColor& color) const override;
  int32 getTagForName(UTF8StringPtr name) const override;
  IControlListener* getControlListener(UTF8StringPtr name) const override;

  // Declared names (for tools and tests).
  std::vector<std::string> getBitmapNames() const;
  std::string getBitmapPath(const std::string& name) const;

  struct Node {
    std::string name;
    UIAttributes attributes;
    std::vector<std::unique_ptr<Node>> children;
  };

 private:
  bool load(const std::string& text);
  CView* buildView(const Node& node, IController* controller, bool isTemplate);

  CResourceDescription xmlFile;
  std::unique_ptr<Node> root;
  std::map<std::string, std::string> bitmapPaths;
  mutable std::map<std::string, SharedPointer<CBitmap>> bitmaps;
  std::map<std::string, SharedPointer<CFontDesc>> fonts;
  std::map<std::string, CColor> colors;
  std::map<std::string, int32> tags;
  std::map<std::string, const Node*> templates;
  IController* currentController{nullptr};
  bool parsed{false};
};

}  // namespace VSTGUI
