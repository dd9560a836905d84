// The preview's HTTP server: the embedded page, and a small JSON API through
// which the page asks for the panel, checks values, fetches frames as raw
// RGBA, and saves, loads and renders. Connections reads requests within the
// limits of server_limits.h, httplib routes them, requests pass the Host/Origin
// guard, and every value goes through EffectBridge::Parse.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "effect_bridge.h"
#include "file_render.h"
#include "pages.h"
#include "plate.h"
#ifdef SKYFORK_WITH_TRACKING
#include "point_tracking.h"
#endif
#include "request_guard.h"
#include "server_limits.h"

namespace skyfork::preview {

class Connections;

struct ServerOptions {
    std::string listen = "127.0.0.1";
    int port = 0;             // 0: any free port
    std::string outFolder;    // where Render writes; "" turns Render off
    int first = 0, last = 0;  // the timeline
    double fps = 25;
    PageValues initialValues;  // from --preset and --set
    std::vector<PageKey> initialKeys;
    std::optional<double> initialCrawl;  // the preset's crawl, shown as the page's
    standalone::Shutter shutter;         // --motion-blur: every frame's samples
    // What every render line names, and what Render's jobs read: the same.
    RenderInput renderInput;
    // Loads the effect a Render job renders with, for the threads it plans,
    // as skyfork render loads it.
    standalone::EffectLoader loadEffect;
};

class Server {
public:
    Server(EffectBridge& bridge, Plate& plate, ServerOptions options);
    ~Server();

    // Binds the listening socket; returns the port, or throws standalone::ValueError
    // when the address cannot be had.
    int Bind();
    // Serves until Stop() (any thread).
    void Run();
    void Stop();
    std::string Address() const;

private:
    class Handling;
    void Routes();

    EffectBridge& bridge_;
    Plate& plate_;
    ServerOptions options_;
    PageRegistry pages_;
    FileRender fileRender_;
#ifdef SKYFORK_WITH_TRACKING
    PointTracking tracking_;
#endif
    std::mutex soundLock_;
    std::string sound_;  // the timeline's sound as JSON, measured when first asked for
    Listening listening_;
    std::mutex madeLock_;
    std::set<std::string> made_;  // files Render wrote into the output folder, which it may replace
    std::unique_ptr<Handling> http_;
    std::unique_ptr<Connections> connections_;  // last: its workers call http_
    int port_ = 0;
};

}  // namespace skyfork::preview
