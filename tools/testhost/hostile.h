#pragma once
// What demanding hosts send although the interfaces do not allow it: parameter points
// outside 0..1 or not finite. (The VST2 side of such hosts: hostile_vst2.h.)
#include "tools/testhost/check_support.h"

namespace qx::testhost {

// Each settable parameter in turn gets -3, 4, NaN, +Inf and -Inf as the last point of a
// block, then its default: every block's output stays finite, and the component's state
// taken right after the hostile point still loads into another instance (the values the
// processor stored are values a parameter can hold).
void hostileParameterValues(Check& c, const CheckTarget& t);

}  // namespace qx::testhost
