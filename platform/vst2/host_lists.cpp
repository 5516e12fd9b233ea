/*
 * Holds the in-memory stream and the lists handed to the processor, as their interfaces. Reads
 * copy from data() up to size(). Writes go into the sink vector, which grows to fit. Seeking moves
 * one cursor that both use. Each type's queryInterface answers only FUnknown and its own
 * interface.
 */
#include "platform/vst2/host_lists.h"

#include <algorithm>
#include <cstring>

namespace Steinberg {
namespace Vst {
namespace vst2 {

tresult PLUGIN_API ByteStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead) *numBytesRead = 0;
  if (!buffer || numBytes < 0) return kInvalidArgument;
  // The cursor may lie past size() after a seek on a sink, so a negative avail is clamped to 0:
  // with size 10 and cursor 8, asking for 5 bytes copies 2 and leaves the cursor at 10.
  int64 avail = size() - cursor;
  int32 n = static_cast<int32>(std::max<int64>(0, std::min<int64>(numBytes, avail)));
  if (n > 0) std::memcpy(buffer, data() + cursor, static_cast<size_t>(n));
  cursor += n;
  if (numBytesRead) *numBytesRead = n;
  // A short read is not an error: readers loop until they get 0 bytes.
  return kResultOk;
}

tresult PLUGIN_API ByteStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytesWritten) *numBytesWritten = 0;
  if (!sink || !buffer || numBytes < 0) return kResultFalse;
  // The sink is grown to hold the write's end: with cursor 4 and 6 bytes into a sink of 8, it is
  // resized to 10 before the copy.
  size_t end = static_cast<size_t>(cursor) + static_cast<size_t>(numBytes);
  if (sink->size() < end) sink->resize(end);
  std::memcpy(sink->data() + cursor, buffer, static_cast<size_t>(numBytes));
  cursor = static_cast<int64>(end);
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult PLUGIN_API ByteStream::seek(int64 pos, int32 mode, int64* result) {
  int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? cursor : size();
  if (mode != kIBSeekSet && mode != kIBSeekCur && mode != kIBSeekEnd) return kInvalidArgument;
  int64 target = base + pos;
  // Only a stream with a sink may seek past its end, since a later write there extends the sink; a
  // stream without one refuses.
  if (target < 0 || (!sink && target > size())) return kResultFalse;
  cursor = target;
  if (result) *result = cursor;
  return kResultOk;
}

tresult PLUGIN_API ByteStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = cursor;
  return kResultOk;
}

tresult PLUGIN_API ByteStream::queryInterface(const TUID _iid, void** obj) {
  QUERY_INTERFACE(_iid, obj, FUnknown::iid, IBStream)
  QUERY_INTERFACE(_iid, obj, IBStream::iid, IBStream)
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API ValueQueue::queryInterface(const TUID _iid, void** obj) {
  QUERY_INTERFACE(_iid, obj, FUnknown::iid, IParamValueQueue)
  QUERY_INTERFACE(_iid, obj, IParamValueQueue::iid, IParamValueQueue)
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API ParamChanges::queryInterface(const TUID _iid, void** obj) {
  QUERY_INTERFACE(_iid, obj, FUnknown::iid, IParameterChanges)
  QUERY_INTERFACE(_iid, obj, IParameterChanges::iid, IParameterChanges)
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API EventList::queryInterface(const TUID _iid, void** obj) {
  QUERY_INTERFACE(_iid, obj, FUnknown::iid, IEventList)
  QUERY_INTERFACE(_iid, obj, IEventList::iid, IEventList)
  *obj = nullptr;
  return kNoInterface;
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
