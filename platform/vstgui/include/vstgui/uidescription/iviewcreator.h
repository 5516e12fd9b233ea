// View creators: one per view class name, registered with the module's UIViewFactory.
#pragma once

#include <list>
#include <string>

#include "vstgui/uidescription/uiattributes.h"

namespace VSTGUI {

class CView;
class IUIDescription;
class CBitmap;
class CFontDesc;
class IControlListener;

class IViewCreator {
 public:
  using StringList = std::list<std::string>;
  enum AttrType {
    kUnknownType,
    kBooleanType,
    kIntegerType,
    kFloatType,
    kStringType,
    kColorType,
    kFontType,
    kBitmapType,
    kPointType,
    kRectType,
    kTagType,
    kListType,
    kGradientType
  };

  virtual ~IViewCreator() noexcept = default;

  // The name used in class="...".
  virtual IdStringPtr getViewName() const = 0;
  // The class whose attributes are applied before this creator's own (empty: none).
  virtual IdStringPtr getBaseViewName() const = 0;
  virtual UTF8StringPtr getDisplayName() const = 0;
  virtual CView* create(const UIAttributes& attributes, const IUIDescription* description) const = 0;
  // Applies this class's own attributes.
  virtual bool apply(CView* view, const UIAttributes& attributes, const IUIDescription* description) const = 0;
  virtual bool getAttributeNames(StringList& attributeNames) const = 0;
  virtual AttrType getAttributeType(const std::string& attributeName) const = 0;
  virtual bool getAttributeValue(CView* view, const std::string& attributeName, std::string& stringValue,
                                 const IUIDescription* desc) const = 0;
};

// Defaults for everything but the names and create: no attributes of its own.
class ViewCreatorAdapter : public IViewCreator {
 public:
  UTF8StringPtr getDisplayName() const override { return getViewName(); }
  bool apply(CView*, const UIAttributes&, const IUIDescription*) const override { return true; }
  bool getAttributeNames(StringList&) const override { return true; }
  AttrType getAttributeType(const std::string&) const override { return kUnknownType; }
  bool getAttributeValue(CView*, const std::string&, std::string&, const IUIDescription*) const override {
    return false;
  }
};

// What a UI description offers to view creators.
class IUIDescription {
 public:
  virtual ~IUIDescription() noexcept = default;
  // Null when the name is not declared (or the file did not load).
  virtual CBitmap* getBitmap(UTF8StringPtr name) const = 0;
  virtual CFontDesc* getFont(UTF8StringPtr name) const = 0;
  // A declared colour name or "#RRGGBB[AA]".
  virtual bool getColor(UTF8StringPtr name, CColor& color) const = 0;
  // -1 when the name is not declared.
  virtual int32 getTagForName(UTF8StringPtr name) const = 0;
  virtual IControlListener* getControlListener(UTF8StringPtr name) const = 0;
};

}  // namespace VSTGUI
