/*
 * Prints what the loaded effect says about itself, either its parameters as JSON or a table, or
 * its about text with the markers expanded for the current year.
 */
#include <ctime>
#include <iostream>

#include "commands.h"
#include "errors.h"
#include "listing.h"
#include "plugin_loader.h"

namespace skyfork::cli {

void RunParamsCommand(const GlobalArgs& global, bool json) {
    std::shared_ptr<const standalone::Effect> effect = LoadEffect(global.plugin, global.catalogue);
    // With the replace handler, invalid UTF-8 in a string comes out as the replacement character;
    // the library's default would throw in the middle of the command.
    if (json)
        std::cout << ParamsJson(effect->params(), Relabellings(effect))
                         .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                  << "\n";
    else
        std::cout << ParamsTable(effect->params(), Relabellings(effect));
}

void RunAboutCommand(const GlobalArgs& global) {
    std::shared_ptr<const standalone::Effect> effect = LoadEffect(global.plugin, global.catalogue);
    std::string about;
    try {
        about = effect->About();
    } catch (const standalone::HostError& e) {
        throw RenderError(e.what());
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so the offset gives the calendar year.
    std::cout << ExpandMarkers(about, 1900 + local.tm_year) << "\n";
}

}  // namespace skyfork::cli
