// A VST2 module whose createEffectInstance wraps the probe instrument: the test host's
// VST2 mode on an instrument (synth flag, MIDI notes in, sound out).
#include "platform/vst2/vst2wrapper.h"
#include "tests/vst2/probe_plugin.h"

bool InitModule() { return true; }
bool DeinitModule() { return true; }

AEffect* createEffectInstance(audioMasterCallback audioMaster) {
  probe::log().notes.reserve(256);
  probe::log().changes.reserve(64);
  return Steinberg::Vst::Vst2Wrapper::create(probe::factory(), probe::instrumentCid, vstFourCC('Q', 'X', 'P', 'D'),
                                             audioMaster);
}
