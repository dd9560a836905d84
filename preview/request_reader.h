// The framing of one HTTP/1.1 request as it comes off a connection, before
// any of it is handled: where its head ends, how long its body is, and
// whether either breaks the server's limits (server_limits.h). Bytes are fed as
// they arrive, in pieces of any size; a complete request comes out in one
// form whatever its framing, its body decoded from chunks and given a
// Content-Length, so the handler never reads from the client itself.
// Pure: no sockets, no clock; one connection's reader on one thread.
#pragma once

#include <cstddef>
#include <string>

namespace skyfork::preview {

class RequestReader {
public:
    enum class State {
        Reading,   // more bytes needed
        Complete,  // request() holds the request; the bytes after it are kept
        Refused,   // status() and refusal() say why; the connection is to be closed
    };

    // Takes bytes of the connection; the state after them. Bytes fed after
    // Complete belong to the next request, kept for it.
    State Feed(const char* data, size_t size);
    State state() const { return state_; }
    // Whether any byte of this request has come.
    bool started() const { return started_; }

    // Complete: the request line, its headers but for the framing ones
    // (Content-Length, Transfer-Encoding, Expect), a Content-Length for a
    // body, and the body.
    const std::string& request() const { return request_; }
    // Once the head is read: the client waits for "100 Continue" before it
    // sends the body. True once; the caller sends it.
    bool TakeContinue();
    // Starts the next request on the same connection with what came after
    // this one; the state of reading it.
    State Next();

    // Refused: the HTTP status (400, 413, 431, 501, 505) and why, naming the
    // limit where one was met.
    int status() const { return status_; }
    const std::string& refusal() const { return refusal_; }

private:
    enum class Phase { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };

    State Step();
    State ReadHead();
    State ReadChunked();
    State Refuse(int status, std::string why);
    State Finish();

    State state_ = State::Reading;
    Phase phase_ = Phase::Head;
    bool started_ = false;
    std::string input_;     // received and not yet taken: from pos_ on
    size_t pos_ = 0;        // of input_, taken so far in this feed
    size_t scanned_ = 0;    // of input_, searched for the head's end
    size_t headLines_ = 0;  // line ends seen in the head so far
    std::string head_;      // rebuilt request line and headers
    std::string body_;
    size_t bodyLength_ = 0;  // Body: the length announced
    size_t chunkLeft_ = 0;   // ChunkData: bytes of the chunk still to come
    size_t trailerBytes_ = 0;
    bool framed_ = false;  // the request announced a body (either framing)
    bool continue_ = false;
    std::string request_;
    int status_ = 0;
    std::string refusal_;
};

}  // namespace skyfork::preview
