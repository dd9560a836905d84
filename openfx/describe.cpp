// What hosts learn before any instance exists: the contexts, depths and
// clips, and the effect's declarations as OpenFX parameters.
#include <algorithm>
#include <map>
#include <string>

#include "effect_library.h"
#include "factory.h"
#include "host_quirks.h"
#include "param_map.h"
#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/placement.h"

namespace skyfork::openfx {
namespace {

using standalone::ParamKind;

// The effect is loaded at describe time: a host shows no plug-in it cannot run.
const standalone::Effect& RequireEffect() {
    static std::shared_ptr<const standalone::Effect> effect = SharedEffect();
    if (effect == nullptr) throw OFX::Exception::Suite(kOfxStatFailed);  // the reason went to stderr
    return *effect;
}

using Groups = std::map<std::string, OFX::GroupParamDescriptor*>;

// dflt: the parameter's starting value in this context.
void DefineParam(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor& page, Groups& groups,
                 const MappedParam& m, const standalone::ParamInfo& info, const standalone::Value& dflt,
                 const standalone::ParamState& state) {
    const std::string& label = state.label.empty() ? m.label : state.label;
    OFX::ParamDescriptor* defined = nullptr;
    OFX::ValueParamDescriptor* valued = nullptr;
    switch (m.kind) {
        case ParamKind::Popup: {
            OFX::ChoiceParamDescriptor* p = desc.defineChoiceParam(m.id);
            for (const std::string& option : m.options)
                p->appendOption(option);
            p->setDefault(std::max(0, ChoiceOfItem(m, static_cast<int32_t>(dflt.number))));
            defined = valued = p;
            break;
        }
        case ParamKind::Point: {
            OFX::Double2DParamDescriptor* p = desc.defineDouble2DParam(m.id);
            p->setDoubleType(OFX::eDoubleTypeXYAbsolute);
            // Declared in percent of the frame from its top-left corner; OpenFX
            // counts normalised y from the bottom.
            p->setDefaultCoordinateSystem(OFX::eCoordinatesNormalised);
            try {
                p->setUseHostOverlayHandle(true);  // draggable in the viewer
            } catch (const OFX::Exception::PropertyUnknownToHost&) {
                // Older hosts (and OpenFX's host support library) draw no handles.
            }
            p->setDefault(dflt.x / 100.0, 1.0 - dflt.y / 100.0);
            defined = valued = p;
            break;
        }
        case ParamKind::Fixed: {
            OFX::DoubleParamDescriptor* p = desc.defineDoubleParam(m.id);
            p->setDoubleType(OFX::eDoubleTypePlain);
            p->setRange(info.validMin, info.validMax);
            p->setDisplayRange(info.sliderMin, info.sliderMax);
            p->setDefault(dflt.number);
            defined = valued = p;
            break;
        }
        case ParamKind::Integer: {
            OFX::IntParamDescriptor* p = desc.defineIntParam(m.id);
            p->setRange(static_cast<int>(info.validMin), static_cast<int>(info.validMax));
            p->setDisplayRange(static_cast<int>(info.sliderMin), static_cast<int>(info.sliderMax));
            p->setDefault(static_cast<int>(dflt.number));
            defined = valued = p;
            break;
        }
        case ParamKind::Checkbox: {
            OFX::BooleanParamDescriptor* p = desc.defineBooleanParam(m.id);
            p->setDefault(dflt.number != 0);
            defined = valued = p;
            break;
        }
        case ParamKind::Color: {
            OFX::RGBParamDescriptor* p = desc.defineRGBParam(m.id);
            const HxPixel c = dflt.color;
            p->setDefault(c.red / 255.0, c.green / 255.0, c.blue / 255.0);
            defined = valued = p;
            break;
        }
        case ParamKind::GroupStart: {
            OFX::GroupParamDescriptor* p = desc.defineGroupParam(m.id);
            p->setOpen(true);
            groups[m.id] = p;
            defined = p;
            break;
        }
        default:
            return;
    }
    defined->setLabels(label, label, label);
    defined->setScriptName(m.id);
    defined->setEnabled(state.enabled);
    if (!m.parent.empty()) {
        auto group = groups.find(m.parent);
        if (group != groups.end()) defined->setParent(*group->second);
    }
    if (valued != nullptr) {
        valued->setAnimates(info.animatable);
        page.addChild(*valued);
    }
}

}  // namespace

void SkyforkFactory::describe(OFX::ImageEffectDescriptor& desc) {
    const standalone::Effect& effect = RequireEffect();
    desc.setLabels("Skyfork", "Skyfork", "Skyfork lightning");
    desc.setPluginGrouping("Skyfork");
    desc.setPluginDescription("Animated, branching, glowing lightning painted into the layer.\n\n" +
                              effect.AboutShown());
    desc.addSupportedContext(OFX::eContextFilter);
    desc.addSupportedContext(OFX::eContextGeneral);
    desc.addSupportedContext(OFX::eContextGenerator);
    // The effect paints 8-bit pixels; float frames are converted at the edges.
    desc.addSupportedBitDepth(OFX::eBitDepthUByte);
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);
    desc.setSingleInstance(false);
    // A bolt crosses the whole frame, so every render paints the whole frame
    // and copies out the window asked for: tiles from the host would repeat
    // the work, not share it.
    desc.setHostFrameThreading(false);
    desc.setSupportsTiles(true);
    desc.setSupportsMultiResolution(false);
    desc.setTemporalClipAccess(false);
    desc.setRenderTwiceAlways(false);
    desc.setSupportsMultipleClipPARs(false);
    desc.setSupportsMultipleClipDepths(false);
    // One render at a time per instance (each holds one effect session);
    // instances render side by side, except in a host that would describe
    // the plug-in anew for every frame to do so.
    const bool oneInstance = QuirksOf(OFX::getImageEffectHostDescription()->hostName).describesPerInstance;
    desc.setRenderThreadSafety(oneInstance ? OFX::eRenderUnsafe : OFX::eRenderInstanceSafe);
}

void SkyforkFactory::describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) {
    const standalone::Effect& effect = RequireEffect();
    if (context != OFX::eContextGenerator) {
        OFX::ClipDescriptor* source = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
        source->addSupportedComponent(OFX::ePixelComponentRGBA);
        source->setTemporalClipAccess(false);
        source->setSupportsTiles(true);
        source->setIsMask(false);
    }
    OFX::ClipDescriptor* output = desc.defineClip(kOfxImageEffectOutputClipName);
    output->addSupportedComponent(OFX::ePixelComponentRGBA);
    output->setSupportsTiles(true);

    OFX::PageParamDescriptor* page = desc.definePageParam("Controls");
    // Applied to a clip, the bolts go over it; a generator makes a layer of its own.
    const standalone::ValueSet defaults = standalone::StartingValues(
        effect.shared_from_this(), context == OFX::eContextGenerator ? standalone::Placement::OwnLayer
                                                                     : standalone::Placement::OverClip);
    const std::vector<standalone::ParamState> states = effect.States(defaults);
    Groups groups;
    for (const MappedParam& m : MapParams(effect.params())) {
        const standalone::ParamInfo& info = effect.params()[static_cast<size_t>(m.index)];
        DefineParam(desc, *page, groups, m, info, defaults.Get(m.index),
                    static_cast<size_t>(m.index) < states.size() ? states[static_cast<size_t>(m.index)]
                                                                 : standalone::ParamState{m.label, true});
    }
}

}  // namespace skyfork::openfx
