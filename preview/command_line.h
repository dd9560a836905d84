// The preview's render line: the one every page makes
// (skyfork/standalone/render_line.h).
#pragma once

#include "effect_bridge.h"
#include "skyfork/standalone/render_line.h"

namespace skyfork::preview {

using standalone::LookTexts;
using standalone::RenderArguments;
using standalone::RenderInput;
using standalone::ShellLine;
using standalone::ShellQuote;
using standalone::TextsOfLook;

}  // namespace skyfork::preview
