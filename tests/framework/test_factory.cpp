// The module's factory: shape, reference counting, class descriptions, identifiers.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "framework/core/module.h"
#include "pluginterfaces/base/ustring.h"
#include "tests/fixture/fixture_controller.h"
#include "tests/fixture/fixture_processor.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

// Declared here so the tests call the module's exported entry point directly, as a host would.
extern "C" IPluginFactory* PLUGIN_API GetPluginFactory();

namespace {

// Prints the four 32-bit words as 32 upper-case hex digits, eight per word with the first word
// first, to match FUID's text form; 33 bytes leave room for the terminator.
std::string hexOf(const uint32_t (&w)[4]) {
  char buf[33];
  snprintf(buf, sizeof buf, "%08X%08X%08X%08X", w[0], w[1], w[2], w[3]);
  return buf;
}

// The FUID text of a class ID, 32 characters plus terminator, to compare with hexOf of an
// identity's words.
std::string fuidText(const TUID cid) {
  char8 text[33];
  FUID::fromTUID(cid).toString(text);
  return text;
}

// Keeps each UTF-16 unit below 0x80 as its ASCII character and turns any other unit into '?', so
// comparisons are exact only for ASCII expected text.
std::string narrow(const char16* s) {
  std::string out;
  for (; *s; ++s) out.push_back(*s < 0x80 ? char(*s) : '?');
  return out;
}

// Requires that no factory is alive when the test starts; every GetPluginFactory call hands out
// one more reference to the same object, and the module's global goes back to null when the last
// reference is released.
TEST(Factory, SecondCallGivesSameObjectWithOneMoreReference) {
  ASSERT_EQ(gPluginFactory, nullptr);
  IPluginFactory* a = GetPluginFactory();
  ASSERT_NE(a, nullptr);
  IPluginFactory* b = GetPluginFactory();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->addRef(), 3u);  // two calls, plus this one
  EXPECT_EQ(a->release(), 2u);
  EXPECT_EQ(a->release(), 1u);
  EXPECT_EQ(gPluginFactory, a);
  EXPECT_EQ(a->release(), 0u);
  EXPECT_EQ(gPluginFactory, nullptr);  // destroyed, and the module forgot it

  // After the first factory is destroyed, a new call builds a fresh one with the same two classes.
  IPluginFactory* c = GetPluginFactory();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(gPluginFactory, c);
  EXPECT_EQ(c->countClasses(), 2);
  PClassInfo2 info;
  ASSERT_EQ(FUnknownPtr<IPluginFactory2>(c)->getClassInfo2(0, &info), kResultOk);
  EXPECT_STREQ(info.name, "QXFixture");
  EXPECT_EQ(c->release(), 0u);
  EXPECT_EQ(gPluginFactory, nullptr);
}

// With a null host callback the hook returns null and must release any factory reference it took;
// once the test holds its own reference, one release reaching 0 shows the hook left nothing
// behind.
TEST(Factory, Vst2HookGivesItsFactoryReferenceBack) {
  ASSERT_EQ(gPluginFactory, nullptr);
  EXPECT_EQ(createEffectInstance(nullptr), nullptr);  // no host callback: no effect
  EXPECT_EQ(gPluginFactory, nullptr);                 // and no factory left behind
  IPluginFactory* held = GetPluginFactory();
  EXPECT_EQ(createEffectInstance(nullptr), nullptr);
  EXPECT_EQ(held->release(), 0u);  // only the test's own reference was left
}

TEST(Factory, AnswersItsThreeInterfaces) {
  IPtr<IPluginFactory> f(GetPluginFactory(), false);
  // Each successful query adds a reference, which is released at once, so the IPtr's release at
  // the end is the last one.
  for (const FUID* iid : {&IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid, &FUnknown::iid}) {
    void* obj = nullptr;
    ASSERT_EQ(f->queryInterface(*iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    static_cast<FUnknown*>(obj)->release();
  }
  // The out pointer is preset to a non-null value so the test can see a failed query reset it to
  // null.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->queryInterface(IAudioProcessor::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(f->queryInterface(IPluginFactory::iid, nullptr), kInvalidArgument);
}

TEST(Factory, FactoryInfo) {
  IPtr<IPluginFactory> f(GetPluginFactory(), false);
  PFactoryInfo info;
  ASSERT_EQ(f->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "BORVANTEL");
  // Only the prefixes of the contact strings are pinned, not their content.
  EXPECT_EQ(std::string(info.email).rfind("mailto:", 0), 0u);
  EXPECT_EQ(std::string(info.url).rfind("https://", 0), 0u);
  EXPECT_EQ(info.flags, 16);
  EXPECT_EQ(f->getFactoryInfo(nullptr), kInvalidArgument);
}

// Every plug-in of the suite gets the same factory shape from its identity.
template <const qx::PluginIdentity& Id>
void checkFactoryOf(const char* expectedSub) {
  SCOPED_TRACE(Id.name);
  // Builds a factory straight from the identity with the fixture's create functions, so every
  // identity's strings are checked without its own module. The IPtr adopts the only reference, so
  // the factory is gone when the IPtr goes out of scope, and the next call's null check passes.
  ASSERT_EQ(gPluginFactory, nullptr);
  IPtr<IPluginFactory> f(qx::get_plugin_factory<Id>(&Steinberg::Vst::QXFixture::PlugProcessor::createInstance,
                                                    &Steinberg::Vst::QXFixture::PlugController::createInstance),
                         false);
  FUnknownPtr<IPluginFactory3> f3(f);
  ASSERT_TRUE(f3);
  ASSERT_EQ(f->countClasses(), 2);

  PClassInfo2 p, c;
  ASSERT_EQ(f3->getClassInfo2(0, &p), kResultOk);
  ASSERT_EQ(f3->getClassInfo2(1, &c), kResultOk);
  // The binary class ID, printed by FUID, must equal the identity's four words printed in order.
  EXPECT_EQ(fuidText(p.cid), hexOf(Id.processor));
  EXPECT_EQ(fuidText(c.cid), hexOf(Id.controller));
  EXPECT_EQ(p.cardinality, 0x7FFFFFFF);
  EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(p.category, "Audio Module Class");
  EXPECT_STREQ(c.category, "Component Controller Class");
  EXPECT_STREQ(p.name, Id.name);
  // The controller's name is the identity name with "Controller" appended; only the processor
  // carries a sub-category.
  EXPECT_EQ(std::string(c.name), std::string(Id.name) + "Controller");
  EXPECT_EQ(p.classFlags, 1u);
  EXPECT_EQ(c.classFlags, 0u);
  EXPECT_STREQ(p.subCategories, expectedSub);
  EXPECT_STREQ(c.subCategories, "");
  EXPECT_STREQ(p.vendor, "");
  EXPECT_STREQ(c.vendor, "");
  EXPECT_STREQ(p.version, "1.0.0.1");
  EXPECT_STREQ(c.version, "1.0.0.1");
  EXPECT_STREQ(p.sdkVersion, "VST 3.6.9");
  EXPECT_STREQ(c.sdkVersion, "VST 3.6.9");

  // The older info structure for the same index must carry the same ID, category and name as the
  // class info 2 version.
  PClassInfo p1;
  ASSERT_EQ(f->getClassInfo(0, &p1), kResultOk);
  EXPECT_EQ(std::memcmp(p1.cid, p.cid, sizeof(TUID)), 0);
  EXPECT_STREQ(p1.category, "Audio Module Class");
  EXPECT_STREQ(p1.name, Id.name);

  // The Unicode info is read for the controller first, then for the processor, reusing one
  // structure, so the second read must overwrite the fields checked after it.
  PClassInfoW w;
  ASSERT_EQ(f3->getClassInfoUnicode(1, &w), kResultOk);
  EXPECT_EQ(std::memcmp(w.cid, c.cid, sizeof(TUID)), 0);
  EXPECT_EQ(narrow(w.name), std::string(Id.name) + "Controller");
  EXPECT_STREQ(w.category, "Component Controller Class");
  EXPECT_EQ(narrow(w.version), "1.0.0.1");
  EXPECT_EQ(narrow(w.sdkVersion), "VST 3.6.9");
  EXPECT_EQ(narrow(w.vendor), "");
  ASSERT_EQ(f3->getClassInfoUnicode(0, &w), kResultOk);
  EXPECT_STREQ(w.subCategories, expectedSub);
  EXPECT_EQ(w.classFlags, 1u);
}

// Each call needs no factory alive at its start, and each one releases its own factory, so the
// calls run one after another.
TEST(Factory, ClassInfosOfEveryPluginCarryTheExactStrings) {
  using namespace qx::ids;
  checkFactoryOf<QXAmp>("Fx|Distortion");
  checkFactoryOf<QXBass>("Fx|Distortion");
  checkFactoryOf<QXExiter>("Fx|Distortion");
  checkFactoryOf<QXDelay>("Fx|Delay");
  checkFactoryOf<QXReverb>("Fx|Reverb");
  checkFactoryOf<QXCompress>("Fx|Dynamics");
  checkFactoryOf<QXLimit>("Fx|Dynamics");
  checkFactoryOf<QXSaturate>("Fx|Distortion");
  checkFactoryOf<QXClip>("Fx|Distortion");
  checkFactoryOf<QX4BandClip>("Fx|Distortion");
  checkFactoryOf<QXDrums>("Instrument|Synth");
  checkFactoryOf<qx::fixture::kIdentity>("Fx|Distortion");
}

// Fixed texts, so any change to an identity's words shows up here as a changed string.
TEST(Factory, ClassIdTextIsTheFourWordsInOrder) {
  // What hosts print and save in projects.
  char8 text[33];
  qx::ClassIds<qx::ids::QXAmp>::processor.toString(text);
  EXPECT_STREQ(text, "49C9CA48233E43B39DE4F813795C68AC");
  qx::ClassIds<qx::ids::QXDrums>::controller.toString(text);
  EXPECT_STREQ(text, "92728F3F77A9490FB52646B497F1FF7B");
}

TEST(Factory, BadIndicesAndNullPointers) {
  IPtr<IPluginFactory> f(GetPluginFactory(), false);
  FUnknownPtr<IPluginFactory3> f3(f);
  PClassInfo i1;
  PClassInfo2 i2;
  PClassInfoW iw;
  // The indices are below range, one past the two classes, and far past them; all three info calls
  // must reject each one.
  for (int32 index : {-1, 2, 1000}) {
    EXPECT_EQ(f->getClassInfo(index, &i1), kInvalidArgument);
    EXPECT_EQ(f3->getClassInfo2(index, &i2), kInvalidArgument);
    EXPECT_EQ(f3->getClassInfoUnicode(index, &iw), kInvalidArgument);
  }
  EXPECT_EQ(f->getClassInfo(0, nullptr), kInvalidArgument);
  EXPECT_EQ(f3->getClassInfo2(0, nullptr), kInvalidArgument);
  EXPECT_EQ(f3->getClassInfoUnicode(0, nullptr), kInvalidArgument);

  void* obj = reinterpret_cast<void*>(1);
  const TUID& proc = qx::ClassIds<qx::fixture::kIdentity>::processor;
  EXPECT_EQ(f->createInstance(nullptr, IAudioProcessor::iid, &obj), kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(f->createInstance(proc, nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(f->createInstance(proc, IAudioProcessor::iid, nullptr), kInvalidArgument);
  // A class of the suite is not in the fixture's module.
  obj = reinterpret_cast<void*>(1);
  // A valid ID of a class this module does not register gives kNoInterface rather than
  // kInvalidArgument, and clears the out pointer.
  EXPECT_EQ(f->createInstance(qx::ClassIds<qx::ids::QXAmp>::processor, IAudioProcessor::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // The processor is not an edit controller.
  obj = reinterpret_cast<void*>(1);
  // A known class asked for an interface it does not implement also gives kNoInterface.
  EXPECT_EQ(f->createInstance(proc, IEditController::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST(Factory, CreatesProcessorAndController) {
  IPtr<IPluginFactory> f(GetPluginFactory(), false);
  IAudioProcessor* processor = nullptr;
  ASSERT_EQ(f->createInstance(qx::ClassIds<qx::fixture::kIdentity>::processor, IAudioProcessor::iid,
                              reinterpret_cast<void**>(&processor)),
            kResultOk);
  ASSERT_NE(processor, nullptr);
  FUnknownPtr<IComponent> component(processor);
  ASSERT_TRUE(component);
  TUID controllerId;
  // The processor names its controller, and the ID it reports must be the fixture's controller ID.
  ASSERT_EQ(component->getControllerClassId(controllerId), kResultOk);
  EXPECT_TRUE(FUID::fromTUID(controllerId) == qx::ClassIds<qx::fixture::kIdentity>::controller);
  processor->release();

  IEditController* controller = nullptr;
  ASSERT_EQ(f->createInstance(qx::ClassIds<qx::fixture::kIdentity>::controller, IEditController::iid,
                              reinterpret_cast<void**>(&controller)),
            kResultOk);
  ASSERT_NE(controller, nullptr);
  auto* concrete = dynamic_cast<Steinberg::Vst::QXFixture::PlugController*>(controller);
  ASSERT_NE(concrete, nullptr);
  EXPECT_EQ(concrete->untouchedByConstructor, 0);
  controller->release();  // released through the same storage pair (checked by ASan)
}

// A plain allocation of the controller's size is filled with 0xAB and freed, so that the next
// allocation of that size likely gets the same block back. Four rounds raise the chance of a
// reuse, and every byte must still read 0.
TEST(Factory, ControllerStorageIsZeroFilled) {
  // Dirty a block of the controller's size first, so a fresh allocation is likely to reuse it.
  const size_t size = sizeof(Steinberg::Vst::QXFixture::PlugController);
  for (int round = 0; round < 4; ++round) {
    void* dirty = ::operator new(size);
    std::memset(dirty, 0xAB, size);
    ::operator delete(dirty);
    void* p = qx::ZeroFilledStorage::operator new(size);
    ASSERT_NE(p, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    qx::ZeroFilledStorage::operator delete(p);
  }
}

// Objects whose construction fails come back as null, and their storage is returned
// (the sanitizer build checks for leaks and mismatched releases).
struct FailingController : public EditControllerEx1, public qx::ZeroFilledStorage {
  FailingController() { throw std::runtime_error("construction failed"); }
};
struct FailingProcessor : public AudioEffect {
  FailingProcessor() { throw std::runtime_error("construction failed"); }
};

TEST(Factory, FailedConstructionGivesNull) {
  // Both helpers must catch the constructor's exception and return null instead of letting it
  // escape.
  EXPECT_EQ(qx::create_controller<FailingController>(nullptr), nullptr);
  EXPECT_EQ(qx::create_processor<FailingProcessor>(nullptr), nullptr);

  CPluginFactory* f = new CPluginFactory(PFactoryInfo("v", "u", "e", PFactoryInfo::kUnicode));
  PClassInfo2 info(qx::ClassIds<qx::ids::QXAmp>::processor, PClassInfo::kManyInstances, "Audio Module Class", "x", 0,
                   "", "", "1", "VST 3.6.9");
  // This class's create function throws; a second registration under the same ID is refused and
  // leaves the count at 1.
  ASSERT_TRUE(f->registerClass(&info, [](void*) -> FUnknown* { throw std::bad_alloc(); }));
  EXPECT_FALSE(f->registerClass(&info, &qx::create_processor<FailingProcessor>));  // same ID twice
  EXPECT_EQ(f->countClasses(), 1);
  void* obj = reinterpret_cast<void*>(1);
  // A throwing create function gives kNoInterface and a null out pointer, and the last release
  // destroys the bare factory.
  EXPECT_EQ(f->createInstance(qx::ClassIds<qx::ids::QXAmp>::processor, IAudioProcessor::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(f->release(), 0u);
}

TEST(Identifiers, Vst2IdsAreDistinctAndFourCharacters) {
  // Each ID must be new to the set, and each of its four bytes, from the highest to the lowest,
  // must be an upper-case letter or a digit. The size check then requires 11 distinct IDs, none of
  // them the fixture's.
  std::set<uint32_t> seen;
  for (const qx::PluginIdentity* id : qx::kSuite) {
    EXPECT_TRUE(seen.insert(id->vst2Id).second) << id->name;
    for (int shift : {24, 16, 8, 0}) {
      const char ch = char((id->vst2Id >> shift) & 0xFF);
      EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << id->name;
    }
  }
  EXPECT_EQ(seen.size(), 11u);
  EXPECT_EQ(seen.count(qx::fixture::kIdentity.vst2Id), 0u);
  // Pins fourcc's packing to one fixed value, so that the suite's IDs below can be written as
  // four-letter codes.
  EXPECT_EQ(qx::fourcc("QXAM"), 0x5158414Du);
  EXPECT_EQ(qx::ids::QXAmp.vst2Id, qx::fourcc("QXAM"));
  EXPECT_EQ(qx::ids::QXBass.vst2Id, qx::fourcc("QXBS"));
  EXPECT_EQ(qx::ids::QXExiter.vst2Id, qx::fourcc("QXEX"));
  EXPECT_EQ(qx::ids::QXDrums.vst2Id, qx::fourcc("QXDR"));
}

TEST(Identifiers, ClassIdsAreDistinctAndNotTheFixtures) {
  std::set<std::string> seen;
  // Processor and controller IDs share one set, so no ID may repeat between classes or plug-ins,
  // and the fixture's two IDs must not appear in it.
  for (const qx::PluginIdentity* id : qx::kSuite) {
    EXPECT_TRUE(seen.insert(hexOf(id->processor)).second) << id->name;
    EXPECT_TRUE(seen.insert(hexOf(id->controller)).second) << id->name;
  }
  EXPECT_EQ(seen.count(hexOf(qx::fixture::kIdentity.processor)), 0u);
  EXPECT_EQ(seen.count(hexOf(qx::fixture::kIdentity.controller)), 0u);
}

}  // namespace
