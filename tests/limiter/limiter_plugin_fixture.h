// A limiter processor and controller connected as a host connects them.
#pragma once

#include "plugins/limiter/limiter_controller.h"
#include "plugins/limiter/limiter_processor.h"
#include "tests/display/plugin_pair.h"

namespace qxtest {

using Steinberg::Vst::QXLimit::PlugController;
using Steinberg::Vst::QXLimit::PlugProcessor;
using Limiter = PluginPair<PlugProcessor, PlugController>;

}  // namespace qxtest
