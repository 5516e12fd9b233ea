// The push and select buttons on their own: toggling, edit reporting, mouse and key
// rules, frame offsets and what they draw, sizing, copies and the view creators.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/ui/qxbuttons.h"
#include "tests/support/control_recorder.h"
#include "tests/support/strips.h"

QX_REGISTER_BUTTON_VIEW_CREATORS()

namespace {

using namespace VSTGUI;
using qx::QXPushButton;
using qx::QXSelectButton;

using Recorder = qx::test::ControlRecorder;

// A strip whose frames are solid, distinct colours: frame k is kFrameColours[k].
const CColor kFrameColours[4] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {200, 200, 10}};

// Writes a PNG of `frames` solid frames stacked top to bottom, so the image is w by h*frames (27
// by 44 for four frames of 11), and returns its path. The process id and a per-call serial make
// every call's file name distinct, so neither repeated calls nor parallel test processes overwrite
// each other's strip. `frames` may be at most 4, the number of colours in kFrameColours.
std::string write_strip(int w, int h, int frames) {
  static int serial = 0;
  const std::string path =
      ::testing::TempDir() + "qx_strip_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".png";
  std::vector<qx::test::StripColour> colours;
  for (int k = 0; k < frames; ++k)
    colours.push_back({kFrameColours[k].red, kFrameColours[k].green, kFrameColours[k].blue});
  qx::test::write_strip(path, w, h, colours);
  return path;
}

// Holds the reference that CBitmap::loadFromFile hands back and forgets it at scope end. A null
// bitmap is tolerated, so the ASSERT_NE that follows a failed load can return without a crash.
struct BitmapHolder {
  CBitmap* bitmap;
  explicit BitmapHolder(CBitmap* b) : bitmap(b) {}
  ~BitmapHolder() {
    if (bitmap) bitmap->forget();
  }
};

// One button per case, at CRect(10, 20, 37, 31) with tag 118, reporting to its own recorder. The
// destructor forgets the reference taken by `new`. press, release and key feed events straight to
// the button, with points in the same coordinates as the view rectangle.
template <class Button>
struct ButtonFixture {
  Recorder listener;
  Button* button;
  explicit ButtonFixture(float value, CBitmap* bitmap = nullptr)
      : button(new Button(CRect(10, 20, 37, 31), &listener, 118, bitmap)) {
    button->setValue(value);
  }
  ~ButtonFixture() { button->forget(); }
  CMouseEventResult press(double x, double y, int32 buttons = kLButton) {
    CPoint p(x, y);
    return button->onMouseDown(p, CButtonState(buttons));
  }
  CMouseEventResult release(double x, double y, int32 buttons = kLButton) {
    CPoint p(x, y);
    return button->onMouseUp(p, CButtonState(buttons));
  }
  // Returns what onKeyDown answers: 1 when the key was taken and -1 when it was not, as
  // ReturnWithoutModifierToggles expects.
  int32 key(unsigned char virt, unsigned char modifier) {
    VstKeyCode k;
    k.virt = virt;
    k.modifier = modifier;
    return button->onKeyDown(k);
  }
};

// toggled_value flips only exactly 0 and exactly 1. Every value between them, even 0.0001 or
// 0.9999, comes back unchanged.
TEST(ButtonToggle, OnlyExactZeroAndOne) {
  struct Case {
    float in, out;
  } cases[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.8f, 0.8f}, {0.5f, 0.5f}, {0.0001f, 0.0001f}, {0.9999f, 0.9999f}};
  for (const auto& c : cases) EXPECT_EQ(qx::toggled_value(c.in), c.out) << c.in;
}

// A frame of a strip: the button's value, whether it is pressed, and the frame shown.
struct FrameCase {
  // The button's value before the check, and whether a left press is held when it is checked.
  float value;
  bool pressed;
  // Index into the strip. The expected offset is frame times the frame height of 11, so frame 3 is
  // at 33.
  int frame;
};

// What each type draws from its strip: the push button four frames (off, off pressed, on,
// on pressed), the select button two (off, on) and no pressed frame of its own.
template <class Button>
struct Strip;
template <>
struct Strip<QXPushButton> {
  // At value 0.5 the push button shows an off frame, and at 0.8 an on frame. The cases fix no
  // exact threshold between those two values.
  static constexpr int kFrames = 4, kWidth = 27;
  static constexpr FrameCase kOffsets[] = {{0.0f, false, 0}, {0.0f, true, 1}, {1.0f, false, 2}, {1.0f, true, 3},
                                           {0.5f, false, 0}, {0.5f, true, 1}, {0.8f, false, 2}, {0.8f, true, 3}};
  static constexpr FrameCase kDrawn[] = {
      {0.0f, false, 0}, {0.0f, true, 1}, {1.0f, false, 2}, {1.0f, true, 3}, {0.8f, false, 2}};
  static constexpr int kOnFrame = 2;
};
template <>
struct Strip<QXSelectButton> {
  // Every offset case here holds a press, yet the frame depends only on the value. 0.5 still shows
  // frame 0 and 0.51 already shows frame 1.
  static constexpr int kFrames = 2, kWidth = 183;
  static constexpr FrameCase kOffsets[] = {
      {0.0f, true, 0}, {0.5f, true, 0}, {0.51f, true, 1}, {0.8f, true, 1}, {1.0f, true, 1}};
  static constexpr FrameCase kDrawn[] = {{0.0f, false, 0}, {0.5f, false, 0}, {0.8f, false, 1}, {1.0f, false, 1}};
  static constexpr int kOnFrame = 1;
};

// Draws the button into an offscreen image and answers the colour at the view's centre.
CColor drawn_colour(CControl* button) {
  // The deleter forgets the offscreen context when the function returns, whichever EXPECT fails
  // first.
  std::unique_ptr<COffscreenContext, void (*)(COffscreenContext*)> ctx(COffscreenContext::create(60, 60),
                                                                       [](COffscreenContext* c) { c->forget(); });
  button->setDirty(true);
  button->draw(ctx.get());
  // A draw must clear the dirty flag set just before it.
  EXPECT_FALSE(button->isDirty());
  const CRect r = button->getViewSize();
  // For the fixture's view this samples (23, 25): 10 + 27/2 = 23.5 and 20 + 11/2 = 25.5, both
  // truncated by the cast.
  return ctx->getPixel(static_cast<int32>(r.left + r.getWidth() / 2), static_cast<int32>(r.top + r.getHeight() / 2));
}

// What both button types do alike, as one typed test for the two.
template <class Button>
class EitherButton : public ::testing::Test {};
using ButtonTypes = ::testing::Types<QXPushButton, QXSelectButton>;
// Names each typed instance after its button type rather than its index, so failures read as
// EitherButton/QXPushButton.
struct ButtonName {
  template <class Button>
  static std::string GetName(int) {
    return std::is_same_v<Button, QXPushButton> ? "QXPushButton" : "QXSelectButton";
  }
};
TYPED_TEST_SUITE(EitherButton, ButtonTypes, ButtonName);

// A left press and release at the same point inside the view. The values 0.8 and 0.3 stay as they
// are, yet the edit is still reported.
TYPED_TEST(EitherButton, ClickTogglesAndReports) {
  struct Case {
    float start, after;
  } cases[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.8f, 0.8f}, {0.3f, 0.3f}};
  for (const auto& c : cases) {
    ButtonFixture<TypeParam> f(c.start);
    EXPECT_EQ(f.press(20, 25), kMouseEventHandled);
    EXPECT_TRUE(f.button->isEditing());
    EXPECT_EQ(f.release(20, 25), kMouseEventHandled);
    EXPECT_FALSE(f.button->isEditing());
    EXPECT_EQ(f.button->getValue(), c.after) << c.start;
    // valueChanged runs whether the value changed or not, inside the edit.
    ASSERT_EQ(f.listener.events.size(), 3u) << c.start;
    EXPECT_EQ(f.listener.events[0], "begin");
    // std::to_string of a float prints six decimals, so this expects text such as "change
    // 0.800000".
    EXPECT_EQ(f.listener.events[1], "change " + std::to_string(c.after));
    EXPECT_EQ(f.listener.events[2], "end");
  }
}

TYPED_TEST(EitherButton, ReleaseOutsideEndsTheEditWithoutToggle) {
  // The view spans x 10..36, y 20..30; right and bottom edges lie outside.
  const double outside[][2] = {{37, 25}, {9.9, 25}, {20, 31}, {20, 19}, {500, 500}};
  for (const auto& p : outside) {
    ButtonFixture<TypeParam> f(0.0f);
    f.press(20, 25);
    // A release outside is still handled. It ends the edit, giving "end" once, but neither toggles
    // nor reports a change.
    EXPECT_EQ(f.release(p[0], p[1]), kMouseEventHandled);
    EXPECT_EQ(f.button->getValue(), 0.0f);
    EXPECT_EQ(f.listener.count("change"), 0);
    EXPECT_EQ(f.listener.count("end"), 1);
    EXPECT_FALSE(f.button->isEditing());
  }
  // The corner left/top is inside.
  ButtonFixture<TypeParam> f(0.0f);
  f.press(10, 20);
  f.release(10, 20);
  EXPECT_EQ(f.button->getValue(), 1.0f);
}

// Right, middle and no button at all: the press is refused and no edit begins.
TYPED_TEST(EitherButton, OtherButtonsAreNotHandled) {
  for (int32 b : {int32(kRButton), int32(kMButton), int32(0)}) {
    ButtonFixture<TypeParam> f(0.0f);
    EXPECT_EQ(f.press(20, 25, b), kMouseEventNotHandled);
    EXPECT_FALSE(f.button->isEditing());
    EXPECT_TRUE(f.listener.events.empty());
    // A release without an edit in progress changes nothing.
    EXPECT_EQ(f.release(20, 25, b), kMouseEventHandled);
    EXPECT_EQ(f.button->getValue(), 0.0f);
    EXPECT_TRUE(f.listener.events.empty());
  }
}

// A cancel ends the edit that the press began, without toggling.
TYPED_TEST(EitherButton, CancelEndsTheEdit) {
  ButtonFixture<TypeParam> f(0.0f);
  f.press(20, 25);
  EXPECT_EQ(f.button->onMouseCancel(), kMouseEventHandled);
  EXPECT_FALSE(f.button->isEditing());
  EXPECT_EQ(f.listener.count("end"), 1);
  EXPECT_EQ(f.button->getValue(), 0.0f);
  // A second cancel has no edit to end.
  EXPECT_EQ(f.button->onMouseCancel(), kMouseEventHandled);
  EXPECT_EQ(f.listener.count("end"), 1);
}

// Only Return with no modifier is taken. Return with Shift or Control, Enter, Space and key 0 are
// all refused with -1 and leave no events.
TYPED_TEST(EitherButton, ReturnWithoutModifierToggles) {
  struct Case {
    unsigned char virt, modifier;
    int32 result;
    float after;
  } cases[] = {
      {VKEY_RETURN, 0, 1, 1.0f},
      {VKEY_RETURN, MODIFIER_SHIFT, -1, 0.0f},
      {VKEY_RETURN, MODIFIER_CONTROL, -1, 0.0f},
      {VKEY_ENTER, 0, -1, 0.0f},
      {VKEY_SPACE, 0, -1, 0.0f},
      {0, 0, -1, 0.0f},
  };
  for (const auto& c : cases) {
    ButtonFixture<TypeParam> f(0.0f);
    EXPECT_EQ(f.key(c.virt, c.modifier), c.result) << int(c.virt) << "/" << int(c.modifier);
    EXPECT_EQ(f.button->getValue(), c.after);
    if (c.result == 1) {
      ASSERT_EQ(f.listener.events.size(), 3u);
      EXPECT_EQ(f.listener.events[0], "begin");
      EXPECT_EQ(f.listener.events[1], "change 1.000000");
      EXPECT_EQ(f.listener.events[2], "end");
    } else {
      EXPECT_TRUE(f.listener.events.empty());
    }
  }
  // Return on a value between 0 and 1 acts like a click: it is taken and reports one change, while
  // the value stays 0.8.
  ButtonFixture<TypeParam> f(0.8f);
  EXPECT_EQ(f.key(VKEY_RETURN, 0), 1);
  EXPECT_EQ(f.button->getValue(), 0.8f);
  EXPECT_EQ(f.listener.count("change"), 1);
}

TYPED_TEST(EitherButton, FrameOffsets) {
  // Each type gets a strip of its own width and frame count, with frames 11 high.
  BitmapHolder strip(CBitmap::loadFromFile(write_strip(Strip<TypeParam>::kWidth, 11, Strip<TypeParam>::kFrames)));
  ASSERT_NE(strip.bitmap, nullptr);
  for (const FrameCase& c : Strip<TypeParam>::kOffsets) {
    ButtonFixture<TypeParam> f(c.value, strip.bitmap);
    if (c.pressed) f.press(20, 25);
    EXPECT_EQ(f.button->frameOffset(), 11.0 * c.frame) << c.value << " " << c.pressed;
  }
}

TYPED_TEST(EitherButton, DrawsTheFrameOfItsState) {
  // Both types draw from a strip 27 wide here, matching the fixture's view, so the whole view
  // shows one frame.
  BitmapHolder strip(CBitmap::loadFromFile(write_strip(27, 11, Strip<TypeParam>::kFrames)));
  ASSERT_NE(strip.bitmap, nullptr);
  for (const FrameCase& c : Strip<TypeParam>::kDrawn) {
    ButtonFixture<TypeParam> f(c.value, strip.bitmap);
    if (c.pressed) f.press(20, 25);
    EXPECT_EQ(drawn_colour(f.button), kFrameColours[c.frame]) << c.value << " " << c.pressed;
  }
  // Nothing but the frame: pixels just outside the view stay untouched.
  ButtonFixture<TypeParam> f(1.0f, strip.bitmap);
  std::unique_ptr<COffscreenContext, void (*)(COffscreenContext*)> ctx(COffscreenContext::create(60, 60),
                                                                       [](COffscreenContext* c) { c->forget(); });
  f.button->draw(ctx.get());
  // (9, 25), (37, 25) and (20, 31) lie one pixel left of, right of and below the view. Alpha 0
  // there means the draw stayed inside the view.
  EXPECT_EQ(ctx->getPixel(9, 25).alpha, 0);
  EXPECT_EQ(ctx->getPixel(37, 25).alpha, 0);
  EXPECT_EQ(ctx->getPixel(20, 31).alpha, 0);
  // (36, 30) is the view's last pixel at the bottom right, drawn with the frame for value 1
  // unpressed.
  EXPECT_EQ(ctx->getPixel(36, 30), kFrameColours[Strip<TypeParam>::kOnFrame]);
}

TYPED_TEST(EitherButton, DrawWithoutBitmapOnlyClearsDirty) {
  ButtonFixture<TypeParam> f(1.0f);
  // Without a bitmap, drawn_colour still checks that the dirty flag is cleared. Alpha 0 at the
  // centre means nothing was painted.
  EXPECT_EQ(drawn_colour(f.button).alpha, 0);
}

// The push button's pressed flag follows the left button only, and a cancel drops it.
TEST(QXPushButton, PressedFlagFollowsTheLeftButton) {
  ButtonFixture<QXPushButton> f(0.0f);
  EXPECT_EQ(f.button->isPressed(), 0);
  f.press(20, 25);
  EXPECT_EQ(f.button->isPressed(), 1);
  CPoint moved(400, 400);
  // Moving far outside while the left button is held keeps the pressed frame.
  EXPECT_EQ(f.button->onMouseMoved(moved, CButtonState(kLButton)), kMouseEventHandled);
  EXPECT_EQ(f.button->isPressed(), 1);
  // A release far outside still clears the flag.
  f.release(400, 400);
  EXPECT_EQ(f.button->isPressed(), 0);

  ButtonFixture<QXPushButton> right(0.0f);
  right.press(20, 25, kRButton);
  EXPECT_EQ(right.button->isPressed(), 0);

  ButtonFixture<QXPushButton> cancelled(0.0f);
  cancelled.press(20, 25);
  cancelled.button->onMouseCancel();
  EXPECT_EQ(cancelled.button->isPressed(), 0);
}

TEST(Buttons, SizeToFitTakesOneFrame) {
  // Four frames of 27 by 11 make a 27 by 44 push strip. Two frames of 183 by 11 make a 183 by 22
  // select strip.
  BitmapHolder push(CBitmap::loadFromFile(write_strip(27, 11, 4)));     // 27 x 44
  BitmapHolder select(CBitmap::loadFromFile(write_strip(183, 11, 2)));  // 183 x 22
  ASSERT_NE(push.bitmap, nullptr);
  ASSERT_EQ(push.bitmap->getHeight(), 44);
  {
    ButtonFixture<QXPushButton> f(0.0f, push.bitmap);
    f.button->setViewSize(CRect(5, 6, 100, 100));
    EXPECT_TRUE(f.button->sizeToFit());
    // The view keeps its left/top corner (5, 6) and takes one frame: 5 + 27 = 32 and 6 + 11 = 17.
    // The mouseable area follows it.
    EXPECT_EQ(f.button->getViewSize(), CRect(5, 6, 32, 17));
    EXPECT_EQ(f.button->getMouseableArea(), CRect(5, 6, 32, 17));
  }
  {
    ButtonFixture<QXSelectButton> f(0.0f, select.bitmap);
    f.button->setViewSize(CRect(5, 6, 7, 8));
    EXPECT_TRUE(f.button->sizeToFit());
    // 5 + 183 = 188 and 6 + 11 = 17: the width comes from the strip, even though the view started
    // smaller than one frame.
    EXPECT_EQ(f.button->getViewSize(), CRect(5, 6, 188, 17));
  }
  ButtonFixture<QXPushButton> none(0.0f);
  // With no bitmap, sizeToFit refuses and leaves the view size as it was.
  EXPECT_FALSE(none.button->sizeToFit());
  EXPECT_EQ(none.button->getViewSize(), CRect(10, 20, 37, 31));
  ButtonFixture<QXSelectButton> none2(0.0f);
  EXPECT_FALSE(none2.button->sizeToFit());
}

TEST(Buttons, CopiesKeepTheirOwnMembers) {
  Recorder listener;
  // The fifth argument, 7, is the extra value that the copy must carry over.
  auto* push = new QXPushButton(CRect(1, 2, 3, 4), &listener, 118, nullptr, 7);
  push->setValue(1.0f);
  CPoint p(2, 3);
  push->onMouseDown(p, CButtonState(kLButton));
  auto* copy = dynamic_cast<QXPushButton*>(push->newCopy());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getExtraValue(), 7);
  // A copy made while the original is pressed is pressed too.
  EXPECT_EQ(copy->isPressed(), 1);
  EXPECT_EQ(copy->getTag(), 118);
  EXPECT_EQ(copy->getValue(), 1.0f);
  EXPECT_EQ(copy->getViewSize(), CRect(1, 2, 3, 4));
  // Releasing the original ends the edit its press began, before either button is forgotten.
  push->onMouseUp(p, CButtonState(kLButton));
  copy->forget();
  push->forget();

  // A null listener is accepted, and the copy keeps tag and extra value.
  auto* select = new QXSelectButton(CRect(1, 2, 3, 4), nullptr, 5, nullptr, 9);
  auto* copy2 = dynamic_cast<QXSelectButton*>(select->newCopy());
  ASSERT_NE(copy2, nullptr);
  EXPECT_EQ(copy2->getExtraValue(), 9);
  EXPECT_EQ(copy2->getTag(), 5);
  copy2->forget();
  select->forget();
}

TEST(ButtonCreators, RegisteredWhileStaticObjectsAreBuilt) {
  struct Case {
    const char* name;
  } cases[] = {{"QXPushButton"}, {"QXSelectButton"}};
  for (const auto& c : cases) {
    const IViewCreator* creator = UIViewFactory::getViewCreator(c.name);
    ASSERT_NE(creator, nullptr) << c.name;
    EXPECT_STREQ(creator->getViewName(), c.name);
    EXPECT_STREQ(creator->getBaseViewName(), "CControl");
    EXPECT_STREQ(creator->getDisplayName(), c.name);
    IViewCreator::StringList names;
    EXPECT_TRUE(creator->getAttributeNames(names));
    EXPECT_TRUE(names.empty());

    UIAttributes attributes;
    // With empty attributes each creator makes a bare control: zero rectangle, tag -1, no
    // listener, no background and no extra value, yet it takes focus.
    CView* view = creator->create(attributes, nullptr);
    ASSERT_NE(view, nullptr);
    auto* control = dynamic_cast<CControl*>(view);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->getViewSize(), CRect(0, 0, 0, 0));
    EXPECT_EQ(control->getTag(), -1);
    EXPECT_EQ(control->getListener(), nullptr);
    EXPECT_EQ(control->getDrawBackground(), nullptr);
    EXPECT_TRUE(control->wantsFocus());
    if (std::string(c.name) == "QXPushButton") {
      ASSERT_NE(dynamic_cast<QXPushButton*>(view), nullptr);
      EXPECT_EQ(static_cast<QXPushButton*>(view)->getExtraValue(), 0);
      EXPECT_EQ(static_cast<QXPushButton*>(view)->isPressed(), 0);
    } else {
      ASSERT_NE(dynamic_cast<QXSelectButton*>(view), nullptr);
    }
    view->forget();
  }
}

}  // namespace
