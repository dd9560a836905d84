// The host services as plain functions, for hosts that reuse them and for
// tests that check their rules without a plug-in. Thread-safe: none keeps state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork::standalone {

// SampleLayerPixel's rule: x, y are 16.16 positions on the layer's pixel grid;
// the four neighbours are blended with 32-bit weights in unsigned 64-bit
// arithmetic and rounded; pixels outside the layer count as (0, 0, 0, 0).
HxPixel SampleBilinear(const RasterView& layer, HxFixed x, HxFixed y);

// PrintMessage's rule: formats into buffer (HX_MESSAGE_SIZE bytes), always
// terminated. Only integer conversions (d i u o x X with flags, width,
// precision and the h hh l ll j z t modifiers) and %% are expanded, each taking
// the next of argCount arguments; any other conversion, and any conversion
// once the arguments are used up, is copied literally.
void FormatMessage(char* buffer, const char* format, int32_t argCount, const int64_t* args);

// CopyMessage's rule: at most destinationSize - 1 bytes of text, then a zero.
// A null text copies as empty; a null or empty destination is left alone.
void CopyBounded(char* destination, size_t destinationSize, const char* text);

// The callback tables every Session hands the effect.
const HxUtilityCallbacks& UtilityCallbacks();
const HxSuiteBroker& SuiteBroker();

}  // namespace skyfork::standalone
