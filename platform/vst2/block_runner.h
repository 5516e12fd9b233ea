#pragma once
// The block runner: what the audio thread uses to run the processor over a host block, in
// pieces of at most the announced size, with the host's changes handed in at its start,
// its notes in the pieces they fall into and the values the processor reports taken after
// each piece. Its storage is sized when the effect resumes (prepare, dispatcher thread,
// processor stopped) and stays as it is until the next resume; between the two only the
// thread that holds the run gate uses it (blocks.cpp, events_time.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst2/aeffect.h"
#include "platform/vst2/host_lists.h"
#include "platform/vst2/param_slots.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

constexpr int32_t kMaxBlockLimit = 65536;  // longer host blocks are processed in pieces
constexpr int32 kMaxEvents = 2048;         // note events held for one block
constexpr int32 kOutputPointsPerParam = 16;

// The component's buses as the host's pins, read once when the effect is made.
struct Pins {
  struct Bus {
    int32 channels = 0;
    int32 firstChannel = 0;  // index of the bus's first channel among the VST2 pins
    std::string name;
  };
  std::vector<Bus> in, out;
  int32_t inChannels = 0, outChannels = 0;  // channels of all VST3 buses
  bool isSynth = false;
  bool hasEventInput = false;
};

// The host's transport for one block, asked once before the block runs the processor.
struct HostTime {
  bool known = false;
  VstTimeInfo info{};
};

class BlockRunner {
 public:
  BlockRunner(const Pins& pins, ParamSlots& slots) : pins(pins), slots(slots) {}
  void attach(IAudioProcessor* p) { processor = p; }
  // Dispatcher thread, once the parameters are known: the lists' fixed storage.
  void reserve(int32_t params);
  // Dispatcher thread, processor stopped: the setup of the next resume.
  void prepare(double rate, int32_t block);
  double rate() const { return runRate; }

  // Holder of the run gate. A host block (replacing; or added onto `outputs`).
  void replace(float** inputs, float** outputs, int32_t frames, const HostTime& time);
  void accumulate(float** inputs, float** outputs, int32_t frames, const HostTime& time);
  // One silent sample that hands the host's values to the stopped processor.
  void flushValues();
  // The notes of an effProcessEvents call, held for the next block.
  void addEvents(const VstEvents* events);

 private:
  void processBlock(float** inputs, float** outputs, int32_t frames, const HostTime& time);
  void processPiece(float** inputs, float** outputs, int32 offset, int32 frames, bool first, bool scratchOut,
                    const HostTime& time);
  void pointBuffers(float** inputs, float** outputs, int32 offset, int32 frames, bool scratchOut);
  void sortPendingEvents();
  void eventsOfPiece(int32 offset, int32 frames);
  void fillContext(int32 offset, const HostTime& time);

  const Pins& pins;
  ParamSlots& slots;
  IAudioProcessor* processor = nullptr;
  // The setup the processor and this storage were made for at the last resume.
  double runRate = 44100.0;
  int32_t runBlock = 1024;
  int64 samplePosition = 0;
  int32 blockFrames = 0;  // length of the host block being processed

  std::vector<float> inScratch, outScratch, accumScratch;
  std::vector<float*> inPtrs, outPtrs, accumPtrs;
  std::vector<AudioBusBuffers> inBufs, outBufs;
  ParamChanges inChanges, outChanges;
  EventList pendingEvents, blockEvents, outEvents;
  ProcessContext context{};
  ProcessData data{};
  float** accumTarget = nullptr;
  std::vector<float*> noOutputs;  // all null: the host gave no output array
};

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
