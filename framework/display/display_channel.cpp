/*
 * Carries the level display's data between processor and controller over VST3 messages. On the
 * processor side, ProcessDataSender keeps a small pool of CoreMessage objects. prepare makes the
 * pool once, and send fills a message on the audio thread only when no other reference to it is
 * held. The other two senders borrow a message from the host for each call. On the controller
 * side, receive_display_message sorts incoming messages by ID and copies the finished trace slots
 * of a "Process Data" record, converted, into the TraceFeed.
 */
#include "framework/display/display_channel.h"

#include <new>

#include "base/source/fobject.h"
#include "framework/display/level.h"

namespace qx {

using namespace Steinberg;
using namespace Steinberg::Vst;

float compressor_trace_value(float slot) { return gain_to_norm(slot, 0.0f, -18.0f); }

namespace {

// Compares the whole ID with strcmp; a message whose ID is null never matches. The message itself
// must not be null, which both callers check first.
bool id_is(IMessage* message, const char* id) {
  const char* mine = message->getMessageID();
  return mine != nullptr && std::strcmp(mine, id) == 0;
}

}  // namespace

bool receive_display_message(IMessage* message, const TraceLayout& layout, SlotConversion convert, TraceFeed& feed,
                             tresult& result) {
  if (message == nullptr) {
    result = kResultFalse;
    return true;
  }
  if (id_is(message, kSetActiveMessage)) {
    result = kResultOk;  // the controller keeps no activation state
    return true;
  }
  if (!id_is(message, kProcessDataMessage)) return false;
  // Set before the feed and attribute checks, so a message that carries nothing usable is still
  // answered as taken.
  result = kResultOk;
  // Nothing to read for when no view has the feed open.
  if (!feed.isOpen()) return true;
  IAttributeList* attributes = message->getAttributes();
  if (attributes == nullptr) return true;
  const void* data = nullptr;
  uint32 size = 0;
  if (attributes->getBinary(kCoreAttribute, data, size) != kResultOk || data == nullptr) return true;
  TraceFeed::Writer writer(feed);
  if (!writer.ok()) return true;
  // values arrives by value, so the conversion changes only this copy before the writer takes it;
  // the slot index is not needed here.
  read_trace_slots(data, size, layout, [&](std::int32_t, TraceSlotValues values) {
    if (convert != nullptr)
      for (float& v : values.v) v = convert(v);
    writer.put(values);
  });
  return true;
}

// ---- CoreMessage ------------------------------------------------------------------------

CoreMessage* CoreMessage::create(std::uint32_t binaryCapacity) {
  // At least one byte is allocated, so a zero capacity still gives a non-null buffer; either
  // allocation failing answers null.
  auto* storage = new (std::nothrow) unsigned char[binaryCapacity > 0 ? binaryCapacity : 1];
  if (storage == nullptr) return nullptr;
  auto* message = new (std::nothrow) CoreMessage(storage, binaryCapacity);
  // The buffer is freed here because no message took ownership of it; otherwise the destructor
  // frees it.
  if (message == nullptr) delete[] storage;
  return message;
}

CoreMessage::~CoreMessage() { delete[] storage; }

bool CoreMessage::sameId(const char* a, const char* b) { return std::strncmp(a, b, kIdSize) == 0; }

void CoreMessage::copyId(char (&to)[kIdSize], const char* from) {
  // Zeroing the whole array first and copying at most kIdSize - 1 characters keeps the last byte a
  // terminator; a null ID becomes the empty ID.
  std::memset(to, 0, kIdSize);
  if (from != nullptr) std::strncpy(to, from, kIdSize - 1);
}

FIDString PLUGIN_API CoreMessage::getMessageID() { return messageId; }

void PLUGIN_API CoreMessage::setMessageID(FIDString id) { copyId(messageId, id); }

tresult PLUGIN_API CoreMessage::setInt(AttrID id, int64 value) {
  if (id == nullptr) return kInvalidArgument;
  copyId(intId, id);
  intValue = value;
  hasInt = true;
  return kResultOk;
}

tresult PLUGIN_API CoreMessage::getInt(AttrID id, int64& value) {
  if (id == nullptr || !hasInt || !sameId(intId, id)) return kResultFalse;
  value = intValue;
  return kResultOk;
}

tresult PLUGIN_API CoreMessage::setFloat(AttrID id, double value) {
  if (id == nullptr) return kInvalidArgument;
  copyId(floatId, id);
  floatValue = value;
  hasFloat = true;
  return kResultOk;
}

tresult PLUGIN_API CoreMessage::getFloat(AttrID id, double& value) {
  if (id == nullptr || !hasFloat || !sameId(floatId, id)) return kResultFalse;
  value = floatValue;
  return kResultOk;
}

tresult PLUGIN_API CoreMessage::setString(AttrID, const TChar*) { return kResultFalse; }

tresult PLUGIN_API CoreMessage::getString(AttrID, TChar*, uint32) { return kResultFalse; }

tresult PLUGIN_API CoreMessage::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
  if (id == nullptr || (data == nullptr && sizeInBytes > 0)) return kInvalidArgument;
  // The capacity check comes before any field changes, so a refused binary leaves the previous
  // one, with its ID and size, readable.
  if (sizeInBytes > capacity) return kResultFalse;
  copyId(binaryId, id);
  if (sizeInBytes > 0) std::memcpy(storage, data, sizeInBytes);
  binarySize = sizeInBytes;
  hasBinary = true;
  return kResultOk;
}

tresult PLUGIN_API CoreMessage::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
  if (id == nullptr || !hasBinary || !sameId(binaryId, id)) return kResultFalse;
  // Hands out the message's own buffer, not a copy; it stays valid while the message lives and
  // until the next setBinary.
  data = storage;
  sizeInBytes = binarySize;
  return kResultOk;
}

tresult PLUGIN_API CoreMessage::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IMessage::iid)) {
    addRef();
    *obj = static_cast<IMessage*>(this);
    return kResultOk;
  }
  if (FUnknownPrivate::iidEqual(iid, IAttributeList::iid)) {
    addRef();
    *obj = static_cast<IAttributeList*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API CoreMessage::addRef() { return refs.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API CoreMessage::release() {
  // acq_rel: the owner that sees the count drop back to one also sees everything the
  // releasing thread did with the message.
  const uint32 left = refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // The private destructor runs only from here and frees the binary buffer too.
  if (left == 0) delete this;
  return left;
}

// ---- ProcessDataSender -------------------------------------------------------------------

void ProcessDataSender::prepare(const ComponentBase& component, std::uint32_t recordSize) {
  // Dropping the old pool first lets prepare run again without leaking it.
  release();
  // A host that hands out no message gets none from us either.
  IMessage* probe = component.allocateMessage();
  if (probe == nullptr) return;
  probe->release();
  for (auto& m : pool) {
    m = CoreMessage::create(recordSize);
    // A failed allocation leaves this and every later entry null; send stops at the first null,
    // and isPrepared tests only the first.
    if (m == nullptr) break;
    m->setMessageID(kProcessDataMessage);
  }
}

void ProcessDataSender::release() {
  for (auto& m : pool) {
    if (m != nullptr) m->release();
    m = nullptr;
  }
}

bool ProcessDataSender::send(const ComponentBase& component, const void* record, std::uint32_t size) {
  for (CoreMessage* m : pool) {
    if (m == nullptr) return false;
    if (!m->isUnshared()) continue;  // a host still holds it: leave it as it is
    if (m->setBinary(kCoreAttribute, record, size) != kResultOk) return false;
    // A host that keeps the message adds its own reference, so the next send finds it held and
    // moves on to another entry.
    return component.sendMessage(m) == kResultOk;
  }
  return false;
}

void send_set_active(const ComponentBase& component, bool active) {
  if (IMessage* message = component.allocateMessage()) {
    message->setMessageID(kSetActiveMessage);
    if (IAttributeList* attributes = message->getAttributes())
      attributes->setFloat(kStateAttribute, active ? 1.0 : 0.0);
    component.sendMessage(message);
    // Only this function's reference is dropped; a host that keeps the message for later delivery
    // holds its own.
    message->release();
  }
}

bool is_latency_message(IMessage* message) { return message != nullptr && id_is(message, kLatencyMessage); }

void send_latency_changed(const ComponentBase& component, std::uint32_t samples) {
  if (IMessage* message = component.allocateMessage()) {
    message->setMessageID(kLatencyMessage);
    if (IAttributeList* attributes = message->getAttributes())
      attributes->setInt(kLatencySamplesAttribute, static_cast<int64>(samples));
    component.sendMessage(message);
    message->release();
  }
}

}  // namespace qx
