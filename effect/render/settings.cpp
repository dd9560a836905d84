/*
 * Converts the host's parameter array into plain numbers for a frame. ReadFrameValues gives the
 * few values decided around the bolts, BuildBoltSettings the full record the bolts are drawn from.
 * Both go through the small typed readers, which fetch an entry with ParamAt and turn a null one
 * into zero, so neither has an error path. Fixed-point words become doubles first, are scaled in
 * double, and are mostly narrowed to float only when stored. The two functions share no state and
 * may be called in either order.
 */
#include "render/settings.h"

#include <cmath>

#include "base/lightning_types.h"
#include "base/param_ids.h"

namespace skyfork {

namespace {

// The host may leave entries of the parameter array null (no layer data, a
// host that declares fewer parameters); such a parameter reads as a zero word.
const HxParamDef* ParamAt(const HxParamList params, int index) {
    // Only null is checked, not the range: the array must have a slot for every index asked for.
    return params == nullptr ? nullptr : params[index];
}

// This reader and its siblings each take one member of u without checking the parameter's kind, so
// the index must name a parameter of that kind.
int32_t PopupWord(const HxParamList params, int index) {
    const HxParamDef* def = ParamAt(params, index);
    return def == nullptr ? 0 : def->u.popup.value;
}

int32_t IntWord(const HxParamList params, int index) {
    const HxParamDef* def = ParamAt(params, index);
    return def == nullptr ? 0 : def->u.intSlider.value;
}

int32_t CheckboxWord(const HxParamList params, int index) {
    const HxParamDef* def = ParamAt(params, index);
    return def == nullptr ? 0 : def->u.checkbox.value;
}

double FixedValue(const HxParamList params, int index) {
    const HxParamDef* def = ParamAt(params, index);
    return def == nullptr ? 0.0 : FixedToDouble(def->u.fixedSlider.value);
}

struct PointValue {
    double x;
    double y;
};

PointValue PointAt(const HxParamList params, int index) {
    const HxParamDef* def = ParamAt(params, index);
    if (def == nullptr) {
        return PointValue{0.0, 0.0};
    }
    return PointValue{FixedToDouble(def->u.point.x), FixedToDouble(def->u.point.y)};
}

// The alpha the host stored with the colour is replaced by the caller's; a null parameter gives
// black with that alpha.
HxPixel ColorWithAlpha(const HxParamList params, int index, uint8_t alpha) {
    const HxParamDef* def = ParamAt(params, index);
    HxPixel pixel = def == nullptr ? HxPixel{0, 0, 0, 0} : def->u.color.value;
    pixel.alpha = alpha;
    return pixel;
}

// A factor that is not a positive finite number (zero denominator, negative
// numerator) would scale every coordinate into nonsense; such a record is
// rendered at full resolution instead.
double DownsampleFactor(const HxInData* in) {
    if (in == nullptr) {
        return 1.0;
    }
    // Dividing as doubles turns a zero denominator into infinity or not-a-number, which the next
    // line rejects. The horizontal factor serves both axes.
    const double ds = static_cast<double>(in->downsampleX.num) / static_cast<double>(in->downsampleX.den);
    return (std::isfinite(ds) && ds > 0.0) ? ds : 1.0;
}

// The popup counts 1, 2, 3 but the codes are 1, 2, 4, so the number cannot be passed straight
// through.
int32_t FractalTypeFromPopup(int32_t popup) {
    switch (popup) {
        case 2:
            return 2;  // "Semi Linear"
        case 3:
            return 4;  // "Spline"
        default:
            return 1;  // "Linear", and any value out of range
    }
}

}  // namespace

double FixedToDouble(HxFixed word) {
    // The factor is 2^-16, so the result is exact: the word 98304 gives 1.5.
    return static_cast<double>(word) * kFixedToDouble;
}

FrameValues ReadFrameValues(const HxParamList params) {
    FrameValues v{};
    v.compositeOnOriginal = CheckboxWord(params, ParamCompositeOnOriginal) != 0;
    v.coreOpacityFraction = FixedValue(params, ParamCoreOpacity) * 0.01;
    v.glowOpacityFraction = FixedValue(params, ParamGlowOpacity) * 0.01;
    v.conductivityState = FixedValue(params, ParamConductivityState);
    v.passes = LightningTypeOf(PopupWord(params, ParamLightningType)).passes;
    return v;
}

BoltSettings BuildBoltSettings(const HxInData* in, const HxParamList params, const RasterView* output) {
    // Zeroes every field, so noise, which is not filled here, starts out empty.
    BoltSettings s{};
    const double ds = DownsampleFactor(in);

    const PointValue origin = PointAt(params, ParamOrigin);
    const PointValue control = PointAt(params, ParamControl);
    // Dividing by the factor undoes the preview scaling: x = 400 at a factor of 0.5 becomes 800.
    s.originX = static_cast<float>(origin.x / ds);
    s.originY = static_cast<float>(origin.y / ds);
    s.controlX = static_cast<float>(control.x / ds);
    s.controlY = static_cast<float>(control.y / ds);

    const double turbulence = FixedValue(params, ParamTurbulence);
    s.alphaObstacle = static_cast<float>(FixedValue(params, ParamAlphaObstacle) / 50.0);
    s.turbulence = static_cast<float>(turbulence * 100.0);
    s.noiseScale = 0.003f;
    s.fractalType = FractalTypeFromPopup(PopupWord(params, ParamFractalType));
    s.octaves = IntWord(params, ParamComplexity);

    // Without turbulence, forking counts as 0 whatever its slider says. The threshold maps 0 to
    // -1, 0.5 to 0 and 1 to 1.
    const double forking = turbulence > 0.0 ? FixedValue(params, ParamForking) : 0.0;
    s.forkThreshold = static_cast<float>(forking + forking - 1.0);
    s.minForkDistance = static_cast<float>(IntWord(params, ParamMinForkDistance));

    int32_t flags = 0;
    if (CheckboxWord(params, ParamMainCoreCollisionOnly) != 0) {
        flags |= FlagMainCoreCollisionOnly;
    }
    // Opposite sense to the box above: the flag is set when the box is off, so a null parameter
    // also turns decay off.
    if (CheckboxWord(params, ParamDecayMainCore) == 0) {
        flags |= FlagMainCoreNoDecay;
    }
    s.flags = flags;

    s.coreDrain = static_cast<float>(FixedValue(params, ParamCoreDrain) * 0.01);
    s.forkStrength = static_cast<float>(FixedValue(params, ParamForkStrength) * 0.01);
    s.forkVariation = static_cast<float>(FixedValue(params, ParamForkVariation) * 0.01);
    // |fx| < 32768 for any 16.16 word, so the truncation always fits.
    s.terminationThreshold =
        static_cast<float>(static_cast<int32_t>(FixedValue(params, ParamTerminationThreshold)));
    s.decayRate = FixedValue(params, ParamDecay) * 0.005;

    // Numbers that name no type are kept as they are: they aim like the separator.
    const int32_t lightningType = PopupWord(params, ParamLightningType);
    const LightningTypeRow& type = LightningTypeOf(lightningType);
    // An unknown number still gets some row back; comparing the row's own value tells a real match
    // from that fallback.
    s.lightningType = type.value == lightningType ? type.settingsValue : lightningType;

    const double coreOpacity = FixedValue(params, ParamCoreOpacity) * 0.01;
    const double glowOpacity = FixedValue(params, ParamGlowOpacity) * 0.01;
    s.coreRadius = static_cast<float>(FixedValue(params, ParamCoreRadius));
    // Squared, unlike the fraction in FrameValues: 50 percent gives 0.5 there and 0.25 here.
    s.coreOpacity = static_cast<float>(coreOpacity * coreOpacity);
    s.coreColor = ColorWithAlpha(params, ParamCoreColor, kCoreAlphaByte);
    s.glowRadius = static_cast<float>(FixedValue(params, ParamGlowRadius));
    s.glowOpacity = static_cast<float>(glowOpacity * glowOpacity);
    s.glowColor = ColorWithAlpha(params, ParamGlowColor, kGlowAlphaByte);

    s.layerWidth = in == nullptr ? 0.0f : static_cast<float>(in->width);
    s.layerHeight = in == nullptr ? 0.0f : static_cast<float>(in->height);
    s.downsample = static_cast<float>(ds);

    // The input, the layer parameter and the output are kept as pointers, so they must outlive the
    // settings. The layer may be null.
    s.hostInput = in;
    s.sampleRequest = HxSampleRequest{};
    s.sampleRequest.layer = ParamAt(params, ParamInputLayer);
    s.outputImage = output;
    return s;
}

}  // namespace skyfork
