/*
 * Cuts a connection's bytes into whole requests with a state machine that can pause at any byte.
 * Feed appends to input_ and Step runs the current phase, from the head to a plain body or through
 * the chunk phases to the trailer, until the request is whole, refused or short of bytes. The
 * phases share input_ and its offsets pos_ and scanned_, which Step shifts back together when it
 * drops what was taken. Finish writes the request in its single form, and Next has to be called
 * before the bytes after it are read. After a refusal Feed takes nothing more.
 */
#include "request_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "server_limits.h"
#include "skyfork/standalone/text.h"

namespace skyfork::preview {
namespace {

// The cast is needed because isalnum is undefined for negative values. strchr also matches the
// closing NUL of its list, so a NUL would pass here; ReadHead refuses lines with a NUL before it
// asks.
bool IsTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// all_of is true for an empty text, hence the separate test: a header line ": value" has no name
// and must fail.
bool IsToken(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips spaces and tabs alone. A text of nothing else gives "", which the number checks then
// refuse.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

const std::string kBodyLimit = "the server's limit of " + standalone::SizeText(kMaxBodyBytes);

}  // namespace

RequestReader::State RequestReader::Feed(const char* data, size_t size) {
    if (state_ == State::Refused || size == 0) return state_;
    input_.append(data, size);
    if (state_ == State::Complete) return state_;  // the next request's bytes, kept for it
    started_ = true;
    return Step();
}

bool RequestReader::TakeContinue() {
    const bool wanted = continue_;
    continue_ = false;
    return wanted;
}

// The rest is moved out before the reset, which would wipe it. If it already holds a whole
// request, the result is Complete without another byte from the connection.
RequestReader::State RequestReader::Next() {
    const std::string rest = std::move(input_);
    *this = RequestReader();
    if (rest.empty()) return state_;
    return Feed(rest.data(), rest.size());
}

RequestReader::State RequestReader::Refuse(int status, std::string why) {
    state_ = State::Refused;
    status_ = status;
    refusal_ = std::move(why);
    input_.clear();
    return state_;
}

// The length is that of the decoded body: the chunks 5, "hello" and 0 come out as Content-Length:
// 5 and hello. A request that announced an empty body still gets Content-Length: 0, one that
// announced none gets no such header.
RequestReader::State RequestReader::Finish() {
    request_ = head_;
    if (framed_) request_ += "Content-Length: " + std::to_string(body_.size()) + "\r\n";
    request_ += "\r\n";
    request_ += body_;
    head_.clear();
    body_.clear();
    continue_ = false;  // the body is here: nothing to wait for
    state_ = State::Complete;
    return state_;
}

RequestReader::State RequestReader::Step() {
    State state = State::Reading;
    for (;;) {
        const size_t before = pos_;
        const Phase phase = phase_;
        switch (phase_) {
            case Phase::Head:
                state = ReadHead();
                break;
            case Phase::Body: {
                // Takes no more than the body lacks, as what follows belongs to the next request.
                // With nothing to take, neither pos_ nor phase_ moves and the loop ends.
                const size_t take = std::min(input_.size() - pos_, bodyLength_ - body_.size());
                body_.append(input_, pos_, take);
                pos_ += take;
                state = body_.size() == bodyLength_ ? Finish() : State::Reading;
                break;
            }
            default:
                state = ReadChunked();
                break;
        }
        // On until a request is whole or refused, or no step is left to take.
        if (state != State::Reading || (pos_ == before && phase_ == phase)) break;
    }
    // What was taken goes, once per feed: a body of many small chunks costs
    // its length, not its length times the chunks.
    if (state != State::Refused) {
        // Erasing shifts the text, so both offsets shift too. scanned_ stays at the head's end
        // while a body moves pos_ past it; the min keeps the subtraction from wrapping.
        input_.erase(0, pos_);
        scanned_ -= std::min(scanned_, pos_);
        pos_ = 0;
    }
    return state;
}

RequestReader::State RequestReader::ReadHead() {
    // Empty lines before a request line are skipped, as clients may send them.
    while (scanned_ == pos_ && input_.compare(pos_, 2, "\r\n") == 0) {
        pos_ += 2;
        scanned_ = pos_;
    }
    // A lone CR may be half of an empty line. It is left unscanned, because the skipping above
    // works only while scanned_ equals pos_.
    if (scanned_ == pos_ && input_.size() == pos_ + 1 && input_[pos_] == '\r') return State::Reading;
    // The four byte end can be split between feeds, so the search backs up three bytes. If 40
    // bytes ended in CR LF CR, it restarts at 37 and finds the end once the LF comes.
    const size_t from = scanned_ >= pos_ + 3 ? scanned_ - 3 : pos_;
    const size_t end = input_.find("\r\n\r\n", from);
    // Up to end + 2 the last header's line end is counted and the empty line is not. In the split
    // case above this lies before scanned_, hence the guard and the max that follow.
    const size_t last = end == std::string::npos ? input_.size() : end + 2;
    if (scanned_ < last)
        headLines_ += static_cast<size_t>(std::count(input_.begin() + static_cast<ptrdiff_t>(scanned_),
                                                     input_.begin() + static_cast<ptrdiff_t>(last), '\n'));
    scanned_ = std::max(scanned_, last);
    // The request line counts as a line; the limit is of headers after it.
    if (headLines_ > kMaxHeaderLines + 1)
        return Refuse(431, "the request has more than " + std::to_string(kMaxHeaderLines) +
                               " header lines, the server's limit");
    // npos is the largest value, so without an end the bytes so far are measured, and an endless
    // head is refused early.
    if (std::min(end, input_.size()) - pos_ > kMaxHeadBytes)
        return Refuse(431, "the request's headers are larger than the server's limit of " +
                               standalone::SizeText(kMaxHeadBytes));
    if (end == std::string::npos) return State::Reading;

    const std::string head = input_.substr(pos_, end - pos_);
    pos_ = end + 4;
    scanned_ = pos_;
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        const size_t crlf = head.find("\r\n", at);
        lines.push_back(head.substr(at, crlf == std::string::npos ? std::string::npos : crlf - at));
        if (crlf == std::string::npos) break;
        at = crlf + 2;
    }
    // The lines were split at CRLF, so a CR or LF left in one stands alone. It is refused before
    // the text is passed on to a parser that might split it differently.
    for (const std::string& line : lines)
        if (line.find_first_of("\r\n") != std::string::npos || line.find('\0') != std::string::npos)
            return Refuse(400, "a line of the request holds a bare CR, LF or NUL");

    // METHOD SP TARGET SP HTTP/1.x
    const std::string& start = lines.front();
    const size_t space1 = start.find(' ');
    // npos + 1 wraps to 0, so the second search must not run when the first found nothing.
    const size_t space2 = space1 == std::string::npos ? std::string::npos : start.find(' ', space1 + 1);
    if (space2 == std::string::npos || start.find(' ', space2 + 1) != std::string::npos)
        return Refuse(400, "the request line is not METHOD TARGET HTTP/1.1");
    const std::string method = start.substr(0, space1);
    const std::string target = start.substr(space1 + 1, space2 - space1 - 1);
    const std::string version = start.substr(space2 + 1);
    if (!IsToken(method) || target.empty() ||
        std::any_of(target.begin(), target.end(), [](char c) { return c <= ' ' || c == 0x7f; }))
        return Refuse(400, "the request line is not METHOD TARGET HTTP/1.1");
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return Refuse(505, "only HTTP/1.1 and HTTP/1.0 are served");

    head_ = start + "\r\n";
    bool hasLength = false, chunked = false, expectContinue = false;
    std::string lengthText;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t colon = line.find(':');
        if (line.empty() || line[0] == ' ' || line[0] == '\t')
            return Refuse(400, "a header line is folded onto the one before it");
        if (colon == std::string::npos || !IsToken(line.substr(0, colon)))
            return Refuse(400, "a header line is not NAME: VALUE");
        const std::string name = Lower(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (name == "content-length") {
            // Twelve digits fit easily into unsigned long long, so stoull cannot overflow below.
            // Signs fail the digit test.
            if (value.empty() || value.size() > 12 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return Refuse(400, "Content-Length is not a length");
            // Repeats are compared as text: 5 and 5 pass, 5 and 05 do not.
            if (hasLength && value != lengthText) return Refuse(400, "the request gives two Content-Lengths");
            hasLength = true;
            lengthText = value;
        } else if (name == "transfer-encoding") {
            if (chunked || Lower(value) != "chunked")
                return Refuse(501, "of transfer codings only chunked is served");
            chunked = true;
        } else if (name == "expect") {
            if (Lower(value) != "100-continue") return Refuse(417, "only Expect: 100-continue is served");
            expectContinue = true;
        } else {
            // Other headers go on as received and in their order; the framing ones are left out
            // because Finish writes its own length.
            head_ += line + "\r\n";
        }
    }
    if (hasLength && chunked)
        return Refuse(400, "the request gives both Content-Length and Transfer-Encoding");
    if (chunked) {
        framed_ = true;
        continue_ = expectContinue;
        phase_ = Phase::ChunkSize;
        return State::Reading;
    }
    // Without either framing there is no body, and the bytes after the head start the next
    // request.
    if (!hasLength) return Finish();
    const unsigned long long length = std::stoull(lengthText);
    if (length > kMaxBodyBytes) return Refuse(413, "the request's body is larger than " + kBodyLimit);
    framed_ = true;
    bodyLength_ = static_cast<size_t>(length);
    // Leaves before continue_ is set: a client with an empty body has nothing to be told to send.
    if (bodyLength_ == 0) return Finish();
    continue_ = expectContinue;
    phase_ = Phase::Body;
    return State::Reading;
}

RequestReader::State RequestReader::ReadChunked() {
    const size_t available = input_.size() - pos_;
    switch (phase_) {
        case Phase::ChunkSize: {
            const size_t crlf = input_.find("\r\n", pos_);
            const size_t length = crlf == std::string::npos ? available : crlf - pos_;
            // Tested on unfinished lines as well, so a size line without an end cannot grow in
            // input_.
            if (length > kMaxChunkLineBytes)
                return Refuse(400, "a chunk's size line is longer than the server's limit of " +
                                       standalone::SizeText(kMaxChunkLineBytes));
            if (crlf == std::string::npos) return State::Reading;
            std::string size = input_.substr(pos_, length);
            pos_ = crlf + 2;
            // Drops any extension after the semicolon: "1a;name=x" leaves 1a, which is 26 bytes.
            size = Trim(size.substr(0, size.find(';')));
            if (size.empty() || size.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return Refuse(400, "a chunk's size is not a hexadecimal number");
            // Eight hexadecimal digits are far past the limit already.
            const unsigned long long bytes = size.size() > 8 ? ~0ull : std::stoull(size, nullptr, 16);
            // body_ stays within the limit, so the subtraction cannot wrap, while adding to the
            // largest value would.
            if (bytes > kMaxBodyBytes - body_.size())
                return Refuse(413, "the request's chunked body is larger than " + kBodyLimit);
            chunkLeft_ = static_cast<size_t>(bytes);
            phase_ = bytes == 0 ? Phase::Trailer : Phase::ChunkData;
            return State::Reading;
        }
        case Phase::ChunkData: {
            const size_t take = std::min(available, chunkLeft_);
            body_.append(input_, pos_, take);
            pos_ += take;
            chunkLeft_ -= take;
            if (chunkLeft_ == 0) phase_ = Phase::ChunkEnd;
            return State::Reading;
        }
        case Phase::ChunkEnd:
            // CR and LF may come in separate feeds; nothing is taken until both are here.
            if (available < 2) return State::Reading;
            if (input_.compare(pos_, 2, "\r\n") != 0) return Refuse(400, "a chunk is not followed by CRLF");
            pos_ += 2;
            phase_ = Phase::ChunkSize;
            return State::Reading;
        default: {  // the trailer: header lines, dropped, to an empty line
            const size_t crlf = input_.find("\r\n", pos_);
            const size_t length = crlf == std::string::npos ? available : crlf - pos_;
            // Adds the line in progress to the earlier ones, so many short lines meet the limit as
            // one long line does.
            if (trailerBytes_ + length > kMaxHeadBytes)
                return Refuse(431, "the request's trailer is larger than the server's limit of " +
                                       standalone::SizeText(kMaxHeadBytes));
            if (crlf == std::string::npos) return State::Reading;
            pos_ = crlf + 2;
            if (length == 0) return Finish();
            trailerBytes_ += length + 2;
            return State::Reading;
        }
    }
}

}  // namespace skyfork::preview
