/*
 * Implements the module's class factory. All three registerClass forms are funnelled into the
 * PClassInfo2 overload, which refuses duplicate IDs and stores each class both as 8-bit text and
 * as UTF-16, so each getClassInfo form only copies out. createInstance finds the class by ID,
 * calls its create function and hands out the requested interface. widen and narrow convert text
 * between UTF-8 and UTF-16. The factory lives while its reference count does, and its destructor
 * clears gPluginFactory when that still points at it.
 */
#include "public.sdk/source/main/pluginfactory.h"

#include <cstring>

namespace Steinberg {

IPluginFactory* gPluginFactory = nullptr;

namespace {
// The 8-bit class descriptions are UTF-8; the unicode form is their UTF-16 text,
// cut at a whole character when it does not fit, malformed bytes shown as U+FFFD.
template <size_t N>
void widen(char16 (&dst)[N], const char8* src) {
  size_t o = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  size_t i = 0;
  while (s[i] != 0 && o + 1 < N) {
    uint32 c = s[i];
    // The lead byte gives the number of continuation bytes: 0xxxxxxx none, 110xxxxx one, 1110xxxx
    // two, 11110xxx three; a stray continuation byte or 0xF8 and above gives -1.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
      dst[o++] = 0xFFFD;
      ++i;
      continue;
    }
    // 0x3F >> extra keeps the lead byte's payload bits. Example: C3 A9 gives 0xC3 & 0x1F = 3, then
    // (3 << 6) | 0x29 = 0xE9.
    uint32 cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // A terminator also fails this test, so a sequence cut short by the end of the text stops
      // here without reading past it.
      if ((s[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (!ok) {
      dst[o++] = 0xFFFD;
      // Only the lead byte is skipped, so the bytes after it are read again as possible lead
      // bytes.
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    if (cp >= 0x10000) {
      // A pair needs two units plus the terminator; when these don't fit, the text ends before the
      // character rather than with half a pair.
      if (o + 2 >= N) break;
      cp -= 0x10000;
      // Example: U+1F600 leaves 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      dst[o++] = static_cast<char16>(0xD800 + (cp >> 10));
      dst[o++] = static_cast<char16>(0xDC00 + (cp & 0x3FF));
    } else
      dst[o++] = static_cast<char16>(cp);
  }
  dst[o] = 0;
}

template <size_t N>
void narrow(char8 (&dst)[N], const char16* src) {
  size_t o = 0;
  for (size_t i = 0; src[i] != 0 && o + 1 < N; ++i) {
    // Each unit is encoded on its own: 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
    uint32 c = static_cast<uint16>(src[i]);
    if (c < 0x80)
      dst[o++] = static_cast<char8>(c);
    else if (c < 0x800) {
      // The size checks keep room for the terminator, so a character that does not fit whole ends
      // the text.
      if (o + 2 >= N) break;
      dst[o++] = static_cast<char8>(0xC0 | (c >> 6));
      dst[o++] = static_cast<char8>(0x80 | (c & 0x3F));
    } else {
      if (o + 3 >= N) break;
      dst[o++] = static_cast<char8>(0xE0 | (c >> 12));
      dst[o++] = static_cast<char8>(0x80 | ((c >> 6) & 0x3F));
      dst[o++] = static_cast<char8>(0x80 | (c & 0x3F));
    }
  }
  dst[o] = 0;
}

template <size_t N, size_t M>
void copy8(char8 (&dst)[N], const char8 (&src)[M]) {
  // Arrays of different sizes fail to compile instead of being cut or overread.
  static_assert(N == M);
  std::memcpy(dst, src, N);
  dst[N - 1] = 0;
}
}  // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory() {
  // Only the current global factory is cleared, so destroying another instance leaves
  // gPluginFactory alone.
  if (gPluginFactory == this) gPluginFactory = nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunc createFunc, void* context) {
  if (!info) return false;
  PClassInfo2 info2;
  std::memcpy(info2.cid, info->cid, sizeof(TUID));
  info2.cardinality = info->cardinality;
  copy8(info2.category, info->category);
  copy8(info2.name, info->name);
  return registerClass(&info2, createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunc createFunc, void* context) {
  // Duplicates are found by class ID alone, whatever the names or categories.
  if (!info || !createFunc || isClassRegistered(FUID::fromTUID(info->cid))) return false;
  Entry e{};
  e.info8 = *info;
  // Keep every text terminated, whatever the caller left in the arrays.
  e.info8.category[sizeof(e.info8.category) - 1] = 0;
  e.info8.name[sizeof(e.info8.name) - 1] = 0;
  e.info8.subCategories[sizeof(e.info8.subCategories) - 1] = 0;
  e.info8.vendor[sizeof(e.info8.vendor) - 1] = 0;
  e.info8.version[sizeof(e.info8.version) - 1] = 0;
  e.info8.sdkVersion[sizeof(e.info8.sdkVersion) - 1] = 0;

  std::memcpy(e.infoW.cid, e.info8.cid, sizeof(TUID));
  e.infoW.cardinality = e.info8.cardinality;
  // Category and subCategories stay 8-bit in the unicode form; the other texts are widened.
  copy8(e.infoW.category, e.info8.category);
  widen(e.infoW.name, e.info8.name);
  e.infoW.classFlags = e.info8.classFlags;
  copy8(e.infoW.subCategories, e.info8.subCategories);
  widen(e.infoW.vendor, e.info8.vendor);
  widen(e.infoW.version, e.info8.version);
  widen(e.infoW.sdkVersion, e.info8.sdkVersion);

  e.createFunc = createFunc;
  e.context = context;
  // The entry holds copies of the texts, so the caller's description need not outlive the call.
  classes.push_back(e);
  return true;
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunc createFunc, void* context) {
  if (!info) return false;
  PClassInfo2 info2;
  std::memcpy(info2.cid, info->cid, sizeof(TUID));
  info2.cardinality = info->cardinality;
  copy8(info2.category, info->category);
  narrow(info2.name, info->name);
  info2.classFlags = info->classFlags;
  copy8(info2.subCategories, info->subCategories);
  narrow(info2.vendor, info->vendor);
  narrow(info2.version, info->version);
  narrow(info2.sdkVersion, info->sdkVersion);
  // On refusal nothing is stored.
  if (!registerClass(&info2, createFunc, context)) return false;
  // Keep the caller's unicode texts as given.
  classes.back().infoW = *info;
  return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const {
  for (const auto& e : classes)
    if (FUID::fromTUID(e.info8.cid) == cid) return true;
  return false;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID _iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // All four IDs give the same IPluginFactory3 pointer, since the other interfaces are its bases.
  if (_iid &&
      (FUnknownPrivate::iidEqual(_iid, IPluginFactory::iid) || FUnknownPrivate::iidEqual(_iid, IPluginFactory2::iid) ||
       FUnknownPrivate::iidEqual(_iid, IPluginFactory3::iid) || FUnknownPrivate::iidEqual(_iid, FUnknown::iid))) {
    // The caller owns this reference and must release it.
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() { return ++refCount; }

uint32 PLUGIN_API CPluginFactory::release() {
  uint32 left = --refCount;
  // Reaching zero deletes the factory, and its destructor clears gPluginFactory.
  if (left == 0) delete this;
  return left;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  *info = factoryInfo;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

const CPluginFactory::Entry* CPluginFactory::entryAt(int32 index) const {
  // Out-of-range indexes give null, which each getClassInfo form turns into kInvalidArgument.
  if (index < 0 || static_cast<size_t>(index) >= classes.size()) return nullptr;
  return &classes[static_cast<size_t>(index)];
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  const Entry* e = entryAt(index);
  if (!e || !info) return kInvalidArgument;
  std::memcpy(info->cid, e->info8.cid, sizeof(TUID));
  info->cardinality = e->info8.cardinality;
  copy8(info->category, e->info8.category);
  copy8(info->name, e->info8.name);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  const Entry* e = entryAt(index);
  if (!e || !info) return kInvalidArgument;
  *info = e->info8;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  const Entry* e = entryAt(index);
  if (!e || !info) return kInvalidArgument;
  *info = e->infoW;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString _iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !_iid) return kInvalidArgument;
  for (const auto& e : classes) {
    // The comparison reads sizeof(TUID) bytes, so cid must point to a full class ID.
    if (std::memcmp(e.info8.cid, cid, sizeof(TUID)) != 0) continue;
    FUnknown* instance = nullptr;
    try {
      instance = e.createFunc(e.context);
    } catch (...) {
      instance = nullptr;  // an exception never crosses into the host
    }
    // Only the first entry with that ID is tried; registration admits no second one.
    if (!instance) break;
    tresult result = instance->queryInterface(_iid, obj);
    // The create function's reference is dropped here, so the factory keeps no reference to the
    // instance.
    instance->release();
    if (result == kResultOk && *obj) return kResultOk;
    *obj = nullptr;
    break;
  }
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context) {
  hostContext = context;
  return kResultOk;
}

}  // namespace Steinberg
