/*
 * Builds the table of localizable texts that the host's string service reads. Each text is a
 * "key=default" literal; MakeEntries pairs the literals with zeroed words at compile time and adds
 * a closing entry, and StringTable() hands out one descriptor over the result. The position in
 * kTexts is the index later passed to GetString, so the order here must match the string ids.
 */
#include "entry/string_table.h"

namespace skyfork {
namespace {

// Adjacent literals join, so index "0003" and text "Origin" give
// "$$$/HX/Skyfork/LStr/0003=Origin".
#define SKYFORK_LSTR(index, text) "$$$/HX/Skyfork/LStr/" index "=" text

// The four digits are only part of the key; lookup goes by position. Empty texts such as 0018
// therefore have to keep their places, or each later index would shift by one.
constexpr std::array<const char*, StrCount> kTexts = {
    SKYFORK_LSTR("0000",
                 "Skyfork, v%ld.%ld#{cr}#{cr}Copyright #{year} Vantrel. All rights "
                 "reserved.#{cr}#{cr}Create lightning bolts."),
    SKYFORK_LSTR("0001", "Lightning Type"),
    SKYFORK_LSTR("0002", "Direction|Strike|Breaking|Bouncey|(-|Omni|Anywhere|Vertical|Two-Way Strike"),
    SKYFORK_LSTR("0003", "Origin"),
    SKYFORK_LSTR("0004", "Contextual Control"),
    SKYFORK_LSTR("0005", "Conductivity State"),
    SKYFORK_LSTR("0006", "Core Settings"),
    SKYFORK_LSTR("0007", "Core Radius"),
    SKYFORK_LSTR("0008", "Core Opacity"),
    SKYFORK_LSTR("0009", "Core Color"),
    SKYFORK_LSTR("0010", "Glow Settings"),
    SKYFORK_LSTR("0011", "Glow Radius"),
    SKYFORK_LSTR("0012", "Glow Opacity"),
    SKYFORK_LSTR("0013", "Glow Color"),
    SKYFORK_LSTR("0014", "Alpha Obstacle"),
    SKYFORK_LSTR("0015", "Turbulence"),
    SKYFORK_LSTR("0016", "Forking"),
    SKYFORK_LSTR("0017", "Decay"),
    SKYFORK_LSTR("0018", ""),
    SKYFORK_LSTR("0019", "Decay Main Core"),
    SKYFORK_LSTR("0020", ""),
    SKYFORK_LSTR("0021", "Composite on Original"),
    SKYFORK_LSTR("0022", "Expert Settings"),
    SKYFORK_LSTR("0023", "Complexity"),
    SKYFORK_LSTR("0024", "Min. Forkdistance"),
    SKYFORK_LSTR("0025", "Termination Threshold"),
    SKYFORK_LSTR("0026", ""),
    SKYFORK_LSTR("0027", "Main Core Collision Only"),
    SKYFORK_LSTR("0028", "Fractal Type"),
    SKYFORK_LSTR("0029", "Linear|Semi Linear|Spline"),
    SKYFORK_LSTR("0030", "Core Drain"),
    SKYFORK_LSTR("0031", "Fork Strength"),
    SKYFORK_LSTR("0032", "Fork Variation"),
    SKYFORK_LSTR("0033", "Failed to acquire suite."),
    SKYFORK_LSTR("0034", "Direction"),
    SKYFORK_LSTR("0035", "Outer Radius"),
    SKYFORK_LSTR("0036", "Not in Use"),
    SKYFORK_LSTR("0037", "Failed to release suite."),
};

#undef SKYFORK_LSTR

constexpr std::array<StringTableEntry, kStringTableEntryCount> MakeEntries() {
    std::array<StringTableEntry, kStringTableEntryCount> entries{};
    for (int32_t i = 0; i < StrCount; ++i)
        entries[i] = StringTableEntry{kTexts[i], {0, 0, 0}};
    // The closing entry sits at index StrCount, 38, and is marked by a null text and two all-ones
    // words. The descriptor's count of 39 includes it.
    entries[StrCount] = StringTableEntry{nullptr, {~uint64_t(0), ~uint64_t(0), 0}};
    return entries;
}

// Constant-initialized, so the host may read them before any code of ours runs.
std::array<StringTableEntry, kStringTableEntryCount> gEntries = MakeEntries();
StringTableDescriptor gDescriptor = {kStringTableIdentifier, kStringTableEntryCount, gEntries.data()};

}  // namespace

StringTableDescriptor* StringTable() {
    return &gDescriptor;
}

}  // namespace skyfork
