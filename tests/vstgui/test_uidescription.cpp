// Reading UI descriptions: tables, tolerances and the class chain of custom creators.
#include "fixture.h"

namespace qx::test {
namespace {

using namespace VSTGUI;

// Everything here comes from the fixture text: the tag table, named colours, fonts, bitmap paths
// and one template's attributes.
TEST(UIDescription, ReadsTheTablesOfTheStandardSpelling) {
  UIDescription d(CResourceDescription("none.uidesc"));
  ASSERT_TRUE(d.parseText(fixtureDescription()));
  EXPECT_EQ(d.getTagForName("Gain"), 101);
  // A tag that no view uses still resolves to its declared number.
  EXPECT_EQ(d.getTagForName("Unused"), 999);
  // A name the tag lookup cannot resolve answers -1.
  EXPECT_EQ(d.getTagForName("MenuType"), -1);
  CColor c;
  ASSERT_TRUE(d.getColor("paramcolor", c));
  EXPECT_EQ(c, CColor(50, 194, 255, 255));
  ASSERT_TRUE(d.getColor("filecolor", c));
  EXPECT_EQ(c, CColor(255, 200, 0, 255));
  // getColor also accepts a literal #RRGGBBAA string that is not a named colour; here the alpha
  // byte is DD.
  ASSERT_TRUE(d.getColor("#000000DD", c));
  EXPECT_EQ(c, CColor(0, 0, 0, 0xDD));
  EXPECT_FALSE(d.getColor("nocolor", c));
  CFontDesc* f = d.getFont("paramfont");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getName().getString(), "Arial");
  EXPECT_EQ(f->getSize(), 12);
  EXPECT_EQ(f->getStyle(), kNormalFace);
  EXPECT_EQ(d.getFont("nofont"), nullptr);
  // The path is returned as declared, with no resource folder prefixed.
  EXPECT_EQ(d.getBitmapPath("back"), "back.png");
  EXPECT_EQ(d.getBitmap("menu_type"), nullptr);  // undeclared
  const UIAttributes* t = d.getViewAttributes("MyEditor");
  ASSERT_NE(t, nullptr);
  CPoint size;
  ASSERT_TRUE(t->getPointAttribute("size", size));
  EXPECT_EQ(size, CPoint(240, 160));
}

// Each case is malformed in its own way: empty, an unclosed root, mismatched tags, no XML at all,
// and two roots. A refused parse must leave no template behind, so createView yields null.
TEST(UIDescription, RefusesBrokenOrRunawayFiles) {
  const char* bad[] = {"", "<vstgui-ui-description>", "<a><b></a>", "not xml at all",
                       "<vstgui-ui-description/><second/>"};
  for (const char* text : bad) {
    UIDescription d(CResourceDescription("none.uidesc"));
    EXPECT_FALSE(d.parseText(text)) << text;
    EXPECT_EQ(d.createView("MyEditor", nullptr), nullptr);
  }
  // The text is well-formed but nests 200 containers, and it must still be refused for its depth.
  std::string deep = "<vstgui-ui-description><template name=\"T\">";
  for (int i = 0; i < 200; ++i) deep += "<view class=\"CViewContainer\">";
  for (int i = 0; i < 200; ++i) deep += "</view>";
  deep += "</template></vstgui-ui-description>";
  UIDescription d(CResourceDescription("none.uidesc"));
  EXPECT_FALSE(d.parseText(deep));
}

// plug.uidesc is read from the fixture folder through the resource folder, and a class the factory
// does not know drops only that view, not the template.
TEST(UIDescription, ToleratesWhatPlugInDescriptionsContain) {
  const std::string folder = makeFixtureFolder();
  setResourceFolder(folder);
  UIDescription d(CResourceDescription("plug.uidesc"));
  ASSERT_TRUE(d.parse());
  CView* v = d.createView("MyEditor", nullptr);
  ASSERT_NE(v, nullptr);
  auto* c = dynamic_cast<CViewContainer*>(v);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getNbViews(), 9u);  // the unknown class is left out
  EXPECT_EQ(c->getBackgroundColor(), CColor(0, 0, 0, 0xDD));
  EXPECT_EQ(c->getAutosizeFlags(), kAutosizeLeft | kAutosizeRight);
  int unbound = 0;
  c->forEachView([&](CView* view) {
    if (auto* m = dynamic_cast<CMovieBitmap*>(view)) {
      // An out-of-range opacity is clamped to 1.
      EXPECT_EQ(m->getAlphaValue(), 1.f);  // opacity 2
      EXPECT_EQ(m->getTag(), 401);
    }
    // Exactly one switch keeps tag -1, and that one has no background bitmap.
    if (auto* s = dynamic_cast<CVerticalSwitch*>(view); s && s->getTag() == -1) {
      ++unbound;
      EXPECT_EQ(s->getBackground(), nullptr);
    }
    if (auto* k = dynamic_cast<CAnimKnob*>(view)) {
      EXPECT_EQ(k->getViewSize(), CRect(10, 10, 30, 30));
      EXPECT_EQ(k->getDefaultValue(), 0.5f);
      EXPECT_EQ(k->getNumSubPixmaps(), 5);
      EXPECT_TRUE(k->wantsFocus());
      EXPECT_EQ(k->getRangeAngle(), 270.f);
    }
  });
  EXPECT_EQ(unbound, 1);
  // The view tree is released before the resource folder is reset and the fixture folder removed.
  v->forget();
  setResourceFolder("");
  std::filesystem::remove_all(folder);
}

// The template asks for 713 wide but its minimum and maximum are both 473, so both the size
// reported before opening and the opened window come to 473 x 241.
TEST(UIDescription, TemplateSizeIsKeptWithinItsMinimumAndMaximum) {
  const std::string folder = makeFixtureFolder();
  std::ofstream(folder + "/big.uidesc") << R"(<vstgui-ui-description version="1">
	  <bitmaps><bitmap name="back" path="back.png"/></bitmaps>
	  <template name="MyEditor" class="CViewContainer" origin="0, 0" size="713, 241" minSize="473, 241" maxSize="473, 241" bitmap="back"/>
	</vstgui-ui-description>)";
  setResourceFolder(folder);
  auto* controller = new FixtureController();
  controller->initialize(nullptr);
  IPlugView* view = new VST3Editor(controller, "MyEditor", "big.uidesc");
  ViewRect r;
  view->getSize(&r);
  EXPECT_EQ(r.getWidth(), 473);
  EXPECT_EQ(r.getHeight(), 241);
  {
    // The offscreen editor is scoped so that it closes before the view is released.
    OffscreenEditor ed(view);
    ASSERT_TRUE(ed.isOpen());
    EXPECT_EQ(ed.width(), 473);
    EXPECT_EQ(ed.height(), 241);
  }
  // Teardown order: the view, then terminate, then the controller's last reference.
  view->release();
  controller->terminate();
  controller->release();
  setResourceFolder("");
  std::filesystem::remove_all(folder);
}

// A custom control registered by name: the factory applies CView and CControl attributes, and
// the view reports to the description's controller.
struct Custom : CControl {
  Custom() : CControl(CRect(0, 0, 0, 0), nullptr, -1, nullptr) {}
};
struct CustomCreator : ViewCreatorAdapter {
  IdStringPtr getViewName() const override { return "QXTestCustom"; }
  IdStringPtr getBaseViewName() const override { return "CControl"; }
  UTF8StringPtr getDisplayName() const override { return "QX Test Custom"; }
  // create only sets wantsFocus; the rect, tag and mouse flag checked below come from the
  // factory's attribute pass over the CView and CControl chain.
  CView* create(const UIAttributes&, const IUIDescription*) const override {
    auto* c = new Custom();
    c->setWantsFocus(true);
    return c;
  }
};

TEST(UIDescription, CustomCreatorsGetTheBaseChainAttributesAndTheListener) {
  // The creator is static so it outlives its registration; it is unregistered at the end so later
  // tests never see QXTestCustom.
  static CustomCreator creator;
  UIViewFactory::registerViewCreator(creator);
  struct Controller : IController {
    int changes{0};
    void valueChanged(CControl*) override { ++changes; }
  } controller;
  UIDescription d(CResourceDescription("none.uidesc"));
  ASSERT_TRUE(d.parseText(R"(<vstgui-ui-description>
	  <control-tags><control-tag name="Btn" tag="7"/></control-tags>
	  <template name="T" size="50, 50">
	    <view class="QXTestCustom" origin="3, 4" size="27, 44" control-tag="Btn" min-value="0" max-value="1" mouse-enabled="false"/>
	  </template></vstgui-ui-description>)"));
  CView* v = d.createView("T", &controller);
  ASSERT_NE(v, nullptr);
  auto* c = dynamic_cast<CViewContainer*>(v);
  auto* custom = dynamic_cast<Custom*>(c->getView(0));
  ASSERT_NE(custom, nullptr);
  // The rect comes from origin 3,4 and size 27,44: right = 3 + 27 = 30 and bottom = 4 + 44 = 48.
  EXPECT_EQ(custom->getViewSize(), CRect(3, 4, 30, 48));
  // "Btn" is resolved through the control-tags table to 7.
  EXPECT_EQ(custom->getTag(), 7);
  EXPECT_FALSE(custom->getMouseEnabled());
  // The focus flag set in create survives the attribute pass.
  EXPECT_TRUE(custom->wantsFocus());
  // The controller passed to createView became the control's listener, so one change reaches it
  // once.
  custom->valueChanged();
  EXPECT_EQ(controller.changes, 1);
  v->forget();
  UIViewFactory::unregisterViewCreator(creator);
}

}  // namespace
}  // namespace qx::test
