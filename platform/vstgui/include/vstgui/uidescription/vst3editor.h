#pragma once
#include "vstgui/plugin-bindings/vst3editor.h"
