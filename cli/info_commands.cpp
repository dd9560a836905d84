#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

#include "commands.h"
#include "errors.h"
#include "listing.h"
#include "plugin_loader.h"
#include "render_job.h"

namespace skyfork::cli {

void RunParamsCommand(const GlobalArgs& global, bool json) {
    std::unique_ptr<standalone::Plugin> plugin = LoadPlugin(global.plugin);
    std::unique_ptr<standalone::Session> session = OpenSession(*plugin, global.catalogue);
    if (json)
        std::cout << ParamsJson(session->declarations())
                         .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                  << "\n";
    else
        std::cout << ParamsTable(session->declarations());
}

void RunAboutCommand(const GlobalArgs& global) {
    std::unique_ptr<standalone::Plugin> plugin = LoadPlugin(global.plugin);
    std::unique_ptr<standalone::Session> session = OpenSession(*plugin, global.catalogue);
    if (HxErr err = session->About()) throw RenderError("about: " + EffectMessage(*session, err));
    const HxOutData& out = session->out();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::cout << ExpandMarkers(std::string(out.message, strnlen(out.message, sizeof out.message)),
                               1900 + local.tm_year)
              << "\n";
}

}  // namespace skyfork::cli
