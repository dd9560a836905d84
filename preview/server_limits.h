// The preview server's bounds, in one place: what one request may hold, how
// long anyone may take over one, and how much the server holds at once. The
// page never comes near them; a client that does (anyone who can reach the
// port: everyone on the network under --listen) is refused, and the refusal
// names the limit it met.
#pragma once

#include <chrono>
#include <cstddef>

namespace skyfork::preview {

// A request's body, however it is sent (with a length or in chunks): a preset
// with room to spare.
constexpr size_t kMaxBodyBytes = 256 * 1024;
// Its request line and headers together, and the number of header lines.
constexpr size_t kMaxHeadBytes = 16 * 1024;
constexpr size_t kMaxHeaderLines = 100;
// A chunk-size line of a chunked body (its size and any extensions).
constexpr size_t kMaxChunkLineBytes = 1024;

// A whole request, head and body, from its first byte: a client that sends
// it a little at a time cannot hold the server for longer.
constexpr std::chrono::seconds kRequestDeadline{10};
// A connection between requests (every open tab keeps one).
constexpr std::chrono::seconds kKeepAliveIdle{5};
// A response its client stops reading.
constexpr std::chrono::seconds kResponseStall{10};
// After refusing a request the server reads on for a moment, so that a
// client still sending its body reads the refusal instead of a reset.
constexpr std::chrono::seconds kRefusalLinger{1};
constexpr size_t kRefusalLingerBytes = 4 * 1024 * 1024;
// Requests on one connection before the server closes it.
constexpr size_t kMaxRequestsPerConnection = 1000;

// Connections held at once; past it the one that has sat longest without a
// request being handled makes room.
constexpr size_t kMaxConnections = 256;
// Requests handled at once (frames render on the effect's own threads).
constexpr int kRequestWorkers = 8;
// Responses waiting for their clients to read them, in all.
constexpr size_t kMaxPendingResponseBytes = 512u * 1024 * 1024;

// What the page sends: sessions, keys and texts.
constexpr size_t kMaxPages = 8;  // effect sessions kept for open pages
constexpr size_t kMaxKeys = 4096;
constexpr size_t kMaxValueText = 256;
// Frames the page's Track follows at once: a key each, and every request
// after carries the keys (about 70 bytes each) within kMaxBodyBytes.
constexpr int kMaxTrackedFrames = 2000;

}  // namespace skyfork::preview
