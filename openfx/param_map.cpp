/*
 * Turns the effect's parameter declarations into one flat table and translates single values
 * between the host's numbering and the effect's. MapParams walks the declarations once, giving
 * each mapped one a unique id made by Identifier and its group's id as parent. ChoiceOfItem and
 * ItemOfChoice then read the item numbers stored in an entry. No state is kept between calls.
 */
#include "param_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

namespace skyfork::openfx {

using standalone::ParamKind;

std::string Identifier(const std::string& displayName) {
    std::vector<std::string> words(1);
    for (char c : displayName) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            words.back() += c;
        } else if (!words.back().empty()) {
            words.emplace_back();
        }
    }
    std::string id;
    for (std::string& word : words) {
        if (word.empty()) continue;
        // The first word lower case whole ("RGB Mode" gives "rgbMode"), the others capitalised.
        if (id.empty()) {
            for (char& c : word)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        }
        id += word;
    }
    if (id.empty()) return "param";
    // A leading digit gets a p in front: "2nd Point" gives "p2ndPoint".
    return std::isdigit(static_cast<unsigned char>(id[0])) ? "p" + id : id;
}

std::vector<MappedParam> MapParams(const std::vector<standalone::ParamInfo>& params) {
    std::vector<MappedParam> mapped;
    std::set<std::string> taken;
    // Filled as the loop goes, so a member finds its group's id only when the group was declared
    // before it; otherwise parent stays empty.
    std::vector<std::string> idOfIndex(params.size());
    for (const standalone::ParamInfo& info : params) {
        if (!info.holdsValue && info.kind != ParamKind::GroupStart) continue;
        MappedParam m;
        m.index = info.index;
        m.kind = info.kind;
        m.label = info.displayName;
        std::string id = Identifier(info.displayName);
        // A second "Seed" becomes "seed2" and a third "seed3"; testing again after each try also
        // steps over a name already taken in that form.
        for (int suffix = 2; taken.count(id) != 0; ++suffix)
            id = Identifier(info.displayName) + std::to_string(suffix);
        taken.insert(id);
        m.id = id;
        if (info.index >= 0 && static_cast<size_t>(info.index) < idOfIndex.size())
            idOfIndex[static_cast<size_t>(info.index)] = id;
        if (info.group >= 0 && static_cast<size_t>(info.group) < idOfIndex.size())
            m.parent = idOfIndex[static_cast<size_t>(info.group)];
        if (info.kind == ParamKind::Popup) {
            for (size_t i = 0; i < info.items.size(); ++i) {
                if (i < info.separator.size() && info.separator[i]) continue;
                m.options.push_back(info.items[i]);
                // i + 1 counts separator rows too: items A, separator, B store 1 and 3, so choice
                // 1 is item 3.
                m.itemNumbers.push_back(static_cast<int32_t>(i + 1));
            }
        }
        mapped.push_back(std::move(m));
    }
    return mapped;
}

int32_t ChoiceOfItem(const MappedParam& param, int32_t item) {
    auto it = std::find(param.itemNumbers.begin(), param.itemNumbers.end(), item);
    return it == param.itemNumbers.end() ? -1 : static_cast<int32_t>(it - param.itemNumbers.begin());
}

int32_t ItemOfChoice(const MappedParam& param, int32_t choice) {
    if (choice < 0 || static_cast<size_t>(choice) >= param.itemNumbers.size()) return 0;
    return param.itemNumbers[static_cast<size_t>(choice)];
}

uint8_t ColorByte(double component) {
    // Written as a negation so that NaN gives 0 and does not reach lround.
    if (!(component > 0)) return 0;
    if (component >= 1) return 255;
    return static_cast<uint8_t>(std::lround(component * 255.0));
}

}  // namespace skyfork::openfx
