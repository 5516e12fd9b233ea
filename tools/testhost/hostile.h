#pragma once
// What demanding hosts send although the interfaces do not allow it: parameter points
// and values outside 0..1 or not finite. (The VST2 side of such hosts: hostile_vst2.h.)
#include "tools/testhost/check_support.h"

namespace qx::testhost {

// Each settable parameter in turn gets -3, 4, NaN, +Inf and -Inf as the last point of a
// block, then its default: every block's output stays finite, and the component's state
// taken right after the hostile point still loads into another instance (the values the
// processor stored are values a parameter can hold).
void hostileParameterValues(Check& c, const CheckTarget& t);

// Every parameter's text for values outside 0..1 or not finite (1e300, the largest double,
// infinities, NaN, 2, -1, subnormals): the controller writes nothing past the host's 128
// units, ends the text within them and shows no "nan" or "inf"; the plain value of such a
// value is finite, and plainParamToNormalized and getParamValueByString (given numbers
// such as "1e300", "nan" or "2") answer normalised values within 0..1.
void hostileParameterTexts(Check& c, const CheckTarget& t);

}  // namespace qx::testhost
