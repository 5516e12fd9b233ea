/*
 * Defines the no-op module call, which only returns kDspOk.
 */
#include "dsp/dsp_result.h"

DspResult dsp_noop() { return kDspOk; }
