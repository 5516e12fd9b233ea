// A compressor processor and controller connected as a host connects them.
#pragma once

#include "plugins/compressor/compressor_controller.h"
#include "plugins/compressor/compressor_processor.h"
#include "tests/display/plugin_pair.h"

namespace qxtest {

using Steinberg::Vst::QXCompress::PlugController;
using Steinberg::Vst::QXCompress::PlugProcessor;
using Compressor = PluginPair<PlugProcessor, PlugController>;

}  // namespace qxtest
