// UI descriptions in the usual XML spelling, read with expat.
#include "vstgui/uidescription/uidescription.h"

#include <expat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "vstgui/lib/resources.h"
#include "vstgui/uidescription/uiviewfactory.h"

namespace VSTGUI {

namespace {
// Limits for the text size accepted and for element nesting depth.
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;
constexpr int kMaxDepth = 64;

// Shared with the expat callbacks through the parser's user data. root is pre-made and filled by
// the first element, and stack holds the open elements, which the root tree owns. parser is kept
// so callbacks can stop it, and failed tells load to reject the result.
struct ParseState {
  UIDescription::Node* root{nullptr};
  std::vector<UIDescription::Node*> stack;
  XML_Parser parser{nullptr};
  bool failed{false};
};

// Checks depth before creating a node: 64 open elements are allowed, and a 65th stops the parse.
// Attributes arrive as a null-terminated list of name and value pairs.
void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** atts) {
  auto* st = static_cast<ParseState*>(data);
  if (st->failed) return;
  if (static_cast<int>(st->stack.size()) >= kMaxDepth) {
    st->failed = true;
    XML_StopParser(st->parser, XML_FALSE);
    return;
  }
  auto node = std::make_unique<UIDescription::Node>();
  node->name = name;
  for (int i = 0; atts[i] && atts[i + 1]; i += 2) node->attributes.setAttribute(atts[i], atts[i + 1]);
  UIDescription::Node* raw = node.get();
  // The first top-level element is moved into the pre-made root so that load's pointer stays
  // valid. Any later top-level element marks the parse failed.
  if (st->stack.empty()) {
    if (st->root->name.empty()) {
      *st->root = std::move(*node);
      raw = st->root;
    } else {
      st->failed = true;
      XML_StopParser(st->parser, XML_FALSE);
      return;
    }
  } else {
    // The parent's children vector owns the node. raw stays valid because only the unique_ptr
    // moves, not the heap node.
    st->stack.back()->children.push_back(std::move(node));
  }
  st->stack.push_back(raw);
}

// Pops one open element per end tag, and the empty check guards a pop on an empty stack.
void XMLCALL endElement(void* data, const XML_Char*) {
  auto* st = static_cast<ParseState*>(data);
  if (!st->stack.empty()) st->stack.pop_back();
}

// Fixed names of predefined colours, searched linearly with exact, case-sensitive comparison.
bool namedColor(const std::string& name, CColor& c) {
  static const std::pair<const char*, CColor> table[] = {
      {"~ BlackCColor", kBlackCColor},     {"~ WhiteCColor", kWhiteCColor},
      {"~ GreyCColor", kGreyCColor},       {"~ RedCColor", kRedCColor},
      {"~ GreenCColor", kGreenCColor},     {"~ BlueCColor", kBlueCColor},
      {"~ YellowCColor", kYellowCColor},   {"~ CyanCColor", kCyanCColor},
      {"~ MagentaCColor", kMagentaCColor}, {"~ TransparentCColor", kTransparentCColor}};
  for (auto& e : table)
    if (name == e.first) {
      c = e.second;
      return true;
    }
  return false;
}
}  // namespace

//------------------------------------------------------------------------
UIDescription::UIDescription(const CResourceDescription& xmlFile_) : xmlFile(xmlFile_) {}

UIDescription::~UIDescription() noexcept = default;

// After a successful parse it returns true without rereading the file. It reads in 64 KiB chunks
// and gives up as soon as the total passes the cap, so an oversized file is never read in full.
bool UIDescription::parse() {
  if (parsed) return true;
  if (xmlFile.type != CResourceDescription::kStringType) return false;
  std::ifstream in(getResourcePath(xmlFile.name), std::ios::binary);
  if (!in) return false;
  std::string text;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof(buf));
    text.append(buf, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxFileSize) return false;
  }
  return load(text);
}

// Applies the same size cap as files.
bool UIDescription::parseText(const std::string& xml) {
  if (xml.size() > kMaxFileSize) return false;
  return load(xml);
}

// Parses into a fresh tree first. The current tree and tables are replaced only on success, so a
// failed load leaves the previous description as it was.
bool UIDescription::load(const std::string& text) {
  auto newRoot = std::make_unique<Node>();
  ParseState st;
  st.root = newRoot.get();
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return false;
  st.parser = parser;
  XML_SetUserData(parser, &st);
  XML_SetElementHandler(parser, startElement, endElement);
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  // Input without any element fails too, since the root then has no name.
  if (!ok || st.failed || newRoot->name.empty()) return false;

  // Every lookup table is rebuilt from the new tree. Cached bitmaps are dropped because their
  // paths may have changed.
  root = std::move(newRoot);
  bitmapPaths.clear();
  bitmaps.clear();
  fonts.clear();
  colors.clear();
  tags.clear();
  templates.clear();

  // Template sections are stored by name, and a later one replaces an earlier one with the same
  // name. Other sections hold named items, and unknown section or item names are ignored.
  for (auto& section : root->children) {
    const std::string& sname = section->name;
    if (sname == "template") {
      if (auto* n = section->attributes.getAttributeValue("name")) templates[*n] = section.get();
      continue;
    }
    for (auto& item : section->children) {
      const UIAttributes& a = item->attributes;
      const std::string* name = a.getAttributeValue("name");
      if (!name) continue;
      if (sname == "bitmaps" && item->name == "bitmap") {
        if (auto* path = a.getAttributeValue("path")) bitmapPaths[*name] = *path;
      } else if (sname == "fonts" && item->name == "font") {
        const std::string* family = a.getAttributeValue("font-name");
        double size = 12;
        // The size defaults to 12 and is reset to 12 unless it lies in (0, 1000). For example, "0"
        // or "5000" both give 12.
        a.getDoubleAttribute("size", size);
        if (!(size > 0 && size < 1000)) size = 12;
        int32 style = kNormalFace;
        bool b;
        if (a.getBooleanAttribute("bold", b) && b) style |= kBoldFace;
        if (a.getBooleanAttribute("italic", b) && b) style |= kItalicFace;
        if (a.getBooleanAttribute("underline", b) && b) style |= kUnderlineFace;
        auto* f = new CFontDesc(family ? family->c_str() : "Arial", size, style);
        fonts[*name] = SharedPointer<CFontDesc>(f, false);
      } else if (sname == "colors" && item->name == "color") {
        // Priority is rgba, then rgb, then separate channels. Channels start from black, and any
        // one in-range channel makes the entry valid; for example, red "300" with green "10"
        // stores black with green 10. Nothing is stored if nothing parsed.
        CColor c;
        bool ok2 = false;
        if (auto* rgba = a.getAttributeValue("rgba"))
          ok2 = c.fromString(*rgba);
        else if (auto* rgb = a.getAttributeValue("rgb"))
          ok2 = c.fromString(*rgb);
        else {
          int32 v;
          c = kBlackCColor;
          auto chan = [&](const char* key, uint8& out) {
            if (a.getIntegerAttribute(key, v) && v >= 0 && v <= 255) {
              out = static_cast<uint8>(v);
              ok2 = true;
            }
          };
          chan("red", c.red);
          chan("green", c.green);
          chan("blue", c.blue);
          chan("alpha", c.alpha);
        }
        if (ok2) colors[*name] = c;
      } else if (sname == "control-tags" && item->name == "control-tag") {
        int32 tag;
        // An item with a missing or non-integer tag is skipped.
        if (a.getIntegerAttribute("tag", tag)) tags[*name] = tag;
      }
    }
  }
  parsed = true;
  return true;
}

const UIAttributes* UIDescription::getViewAttributes(UTF8StringPtr name) const {
  if (!name) return nullptr;
  auto it = templates.find(name);
  return it == templates.end() ? nullptr : &it->second->attributes;
}

bool UIDescription::getTemplateNames(std::vector<std::string>& names) const {
  names.clear();
  for (auto& t : templates) names.push_back(t.first);
  return true;
}

// Bitmaps load lazily and are cached per name. A file that fails to load is cached as an empty
// entry, so later calls return nullptr without trying again.
CBitmap* UIDescription::getBitmap(UTF8StringPtr name) const {
  if (!name) return nullptr;
  auto cached = bitmaps.find(name);
  if (cached != bitmaps.end()) return cached->second.get();
  auto it = bitmapPaths.find(name);
  if (it == bitmapPaths.end()) return nullptr;  // undeclared: no bitmap
  auto* bitmap = new CBitmap(CResourceDescription(it->second));
  if (!bitmap->isLoaded()) {
    bitmap->forget();
    bitmaps[name] = SharedPointer<CBitmap>();
    return nullptr;
  }
  bitmaps[name] = SharedPointer<CBitmap>(bitmap, false);
  return bitmap;
}

// Declared fonts take precedence over the two built-in names, which return the shared global
// fonts.
CFontDesc* UIDescription::getFont(UTF8StringPtr name) const {
  if (!name) return nullptr;
  auto it = fonts.find(name);
  if (it != fonts.end()) return it->second.get();
  const std::string n = name;
  if (n == "~ NormalFont") return kNormalFont;
  if (n == "~ SystemFont") return kSystemFont;
  return nullptr;
}

// Looks in declared colours first, then the predefined names, and finally parses the name itself
// as a colour string.
bool UIDescription::getColor(UTF8StringPtr name, CColor& color) const {
  if (!name) return false;
  auto it = colors.find(name);
  if (it != colors.end()) {
    color = it->second;
    return true;
  }
  if (namedColor(name, color)) return true;
  return color.fromString(name);
}

// Returns -1 for an undeclared name. While createView runs, the controller receives the declared
// tag and may override it.
int32 UIDescription::getTagForName(UTF8StringPtr name) const {
  if (!name) return -1;
  auto it = tags.find(name);
  const int32 tag = it == tags.end() ? -1 : it->second;
  return currentController ? currentController->getTagForName(name, tag) : tag;
}

IControlListener* UIDescription::getControlListener(UTF8StringPtr name) const {
  return currentController ? currentController->getControlListener(name) : nullptr;
}

std::vector<std::string> UIDescription::getBitmapNames() const {
  std::vector<std::string> names;
  for (auto& b : bitmapPaths) names.push_back(b.first);
  return names;
}

std::string UIDescription::getBitmapPath(const std::string& name) const {
  auto it = bitmapPaths.find(name);
  return it == bitmapPaths.end() ? std::string() : it->second;
}

// A template root without a class becomes a CViewContainer. A custom-view-name goes to the
// controller first, and the factory is used if that yields nothing. The listener is set before
// verifyView, which may replace the view or return null to have it released and left out.
CView* UIDescription::buildView(const Node& node, IController* controller, bool isTemplate) {
  UIAttributes attributes = node.attributes;
  if (isTemplate && !attributes.hasAttribute("class")) attributes.setAttribute("class", "CViewContainer");
  CView* view = nullptr;
  if (controller && attributes.hasAttribute("custom-view-name")) view = controller->createView(attributes, this);
  if (!view) view = UIViewFactory::createView(attributes, this);
  if (!view) return nullptr;  // unknown class: left out with everything inside it

  if (auto* control = dynamic_cast<CControl*>(view)) {
    if (controller) {
      const std::string* tagName = attributes.getAttributeValue("control-tag");
      control->setListener(controller->getControlListener(tagName ? tagName->c_str() : ""));
    }
  }
  if (controller) {
    CView* verified = controller->verifyView(view, attributes, this);
    if (verified != view) {
      if (!verified) {
        view->forget();
        return nullptr;
      }
      view = verified;
    }
  }
  // Only "view" children are built, in document order; ones that fail are skipped. A view that is
  // not a container ignores its children.
  if (auto* container = dynamic_cast<CViewContainer*>(view)) {
    for (auto& child : node.children) {
      if (child->name != "view") continue;
      if (CView* c = buildView(*child, controller, false)) container->addView(c);
    }
  }
  return view;
}

// Parses on first use. currentController is set for the build, so tag and listener lookups consult
// the controller. The previous value is restored afterwards, which lets a nested createView from a
// controller callback return cleanly.
CView* UIDescription::createView(UTF8StringPtr templateName, IController* controller) {
  if (!parsed && !parse()) return nullptr;
  if (!templateName) return nullptr;
  auto it = templates.find(templateName);
  if (it == templates.end()) return nullptr;
  IController* saved = currentController;
  currentController = controller;
  CView* view = buildView(*it->second, controller, true);
  currentController = saved;
  return view;
}

}  // namespace VSTGUI
