// Every parameter's stable identity: an id that never changes with the
// language of the labels or with the effect's relabelling, for front-ends,
// scripts and stored projects to name a parameter by, in place of its
// position in the declarations or its display name (which a catalogue
// translates). The effect's declarations are checked against this table
// when it loads, so code that names a parameter by its id reaches the one
// it means or the load fails.
#pragma once

#include <cstdint>
#include <string_view>

namespace skyfork::standalone {

enum class ParamKind { Layer, Popup, Point, Fixed, Integer, Checkbox, Color, GroupStart, GroupEnd };

struct ParamId {
    int32_t index;   // in the declarations; 0 is the input layer
    const char* id;  // lower-case words joined by '_'
    ParamKind kind;  // as the effect declares it
};

namespace params {
inline constexpr ParamId kInputLayer{0, "input_layer", ParamKind::Layer};
inline constexpr ParamId kLightningType{1, "lightning_type", ParamKind::Popup};
inline constexpr ParamId kOrigin{2, "origin", ParamKind::Point};
inline constexpr ParamId kContextualControl{3, "contextual_control", ParamKind::Point};
inline constexpr ParamId kConductivityState{4, "conductivity_state", ParamKind::Fixed};
inline constexpr ParamId kCoreGroup{5, "core", ParamKind::GroupStart};
inline constexpr ParamId kCoreRadius{6, "core_radius", ParamKind::Fixed};
inline constexpr ParamId kCoreOpacity{7, "core_opacity", ParamKind::Fixed};
inline constexpr ParamId kCoreColor{8, "core_color", ParamKind::Color};
inline constexpr ParamId kCoreGroupEnd{9, "core_end", ParamKind::GroupEnd};
inline constexpr ParamId kGlowGroup{10, "glow", ParamKind::GroupStart};
inline constexpr ParamId kGlowRadius{11, "glow_radius", ParamKind::Fixed};
inline constexpr ParamId kGlowOpacity{12, "glow_opacity", ParamKind::Fixed};
inline constexpr ParamId kGlowColor{13, "glow_color", ParamKind::Color};
inline constexpr ParamId kGlowGroupEnd{14, "glow_end", ParamKind::GroupEnd};
inline constexpr ParamId kAlphaObstacle{15, "alpha_obstacle", ParamKind::Fixed};
inline constexpr ParamId kTurbulence{16, "turbulence", ParamKind::Fixed};
inline constexpr ParamId kForking{17, "forking", ParamKind::Fixed};
inline constexpr ParamId kDecay{18, "decay", ParamKind::Fixed};
inline constexpr ParamId kDecayMainCore{19, "decay_main_core", ParamKind::Checkbox};
inline constexpr ParamId kCompositeOnOriginal{20, "composite_on_original", ParamKind::Checkbox};
inline constexpr ParamId kExpertGroup{21, "expert", ParamKind::GroupStart};
inline constexpr ParamId kComplexity{22, "complexity", ParamKind::Integer};
inline constexpr ParamId kMinForkDistance{23, "min_fork_distance", ParamKind::Integer};
inline constexpr ParamId kTerminationThreshold{24, "termination_threshold", ParamKind::Fixed};
inline constexpr ParamId kMainCoreCollisionOnly{25, "main_core_collision_only", ParamKind::Checkbox};
inline constexpr ParamId kFractalType{26, "fractal_type", ParamKind::Popup};
inline constexpr ParamId kCoreDrain{27, "core_drain", ParamKind::Fixed};
inline constexpr ParamId kForkStrength{28, "fork_strength", ParamKind::Fixed};
inline constexpr ParamId kForkVariation{29, "fork_variation", ParamKind::Fixed};
inline constexpr ParamId kExpertGroupEnd{30, "expert_end", ParamKind::GroupEnd};

// Every parameter, in declaration order: kAll[i].index == i.
inline constexpr ParamId kAll[] = {kInputLayer,
                                   kLightningType,
                                   kOrigin,
                                   kContextualControl,
                                   kConductivityState,
                                   kCoreGroup,
                                   kCoreRadius,
                                   kCoreOpacity,
                                   kCoreColor,
                                   kCoreGroupEnd,
                                   kGlowGroup,
                                   kGlowRadius,
                                   kGlowOpacity,
                                   kGlowColor,
                                   kGlowGroupEnd,
                                   kAlphaObstacle,
                                   kTurbulence,
                                   kForking,
                                   kDecay,
                                   kDecayMainCore,
                                   kCompositeOnOriginal,
                                   kExpertGroup,
                                   kComplexity,
                                   kMinForkDistance,
                                   kTerminationThreshold,
                                   kMainCoreCollisionOnly,
                                   kFractalType,
                                   kCoreDrain,
                                   kForkStrength,
                                   kForkVariation,
                                   kExpertGroupEnd};
}  // namespace params

// The parameter an id names, or null.
const ParamId* FindParamId(std::string_view id);

}  // namespace skyfork::standalone
