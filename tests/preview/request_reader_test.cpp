// Requests framed off a connection before any of them is handled: each is
// read the same whether its bytes come at once or one by one, a chunked body
// comes out decoded with a length, pipelined requests stay apart, and every
// bound of server_limits.h holds for every framing, refused with its status
// and the limit named.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "request_reader.h"
#include "server_limits.h"

namespace skyfork::preview {
namespace {

using ::testing::HasSubstr;
using State = RequestReader::State;

// Feeds text whole, or byte by byte; the state after the last byte.
State FeedAll(RequestReader& reader, const std::string& text, bool byteByByte) {
    // Returned as it is when the text is empty and fed byte by byte, since the loop below then
    // never calls Feed.
    State state = State::Reading;
    if (!byteByByte) return reader.Feed(text.data(), text.size());
    // The loop does not stop at Complete or Refused, so the last byte decides. A refusal part way
    // through must therefore hold while the rest of the text is fed, or the caller sees another
    // state.
    for (char c : text)
        state = reader.Feed(&c, 1);
    return state;
}

// Encodes body as a chunked body without extensions or trailer: the size in hexadecimal, CRLF, the
// bytes, CRLF, then the zero chunk that ends it. Chunked("abcde", 2) gives chunks of 2, 2 and 1
// bytes. An empty body gives the zero chunk alone, and chunk must be above 0 or the loop would
// never advance.
std::string Chunked(const std::string& body, size_t chunk) {
    std::string text;
    char size[32];
    for (size_t at = 0; at < body.size(); at += chunk) {
        // substr stops at the end of body, so the last piece may be shorter than chunk; the size
        // line is written from the piece itself for that reason.
        const std::string piece = body.substr(at, chunk);
        std::snprintf(size, sizeof size, "%zx", piece.size());
        text += std::string(size) + "\r\n" + piece + "\r\n";
    }
    return text + "0\r\n\r\n";
}

TEST(RequestReader, EachFramingComesOutAsOneFormWhicheverWayItsBytesArrive) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // Twelve bytes, the number each Content-Length below states. The chunked case splits it into 5
    // and 7.
    const std::string json = R"({"frame": 3})";
    // Each out is the form a handler gets: Transfer-Encoding, Expect, chunk extensions and the
    // trailer are gone, and a decoded body has its Content-Length added after the other headers.
    // Chunked with a capital and a space after a chunk size are accepted too.
    const std::vector<Case> cases = {
        {"no body", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", "GET / HTTP/1.1\r\nHost: a\r\n\r\n"},
        {"a length", "POST /api/look HTTP/1.1\r\nHost: a\r\nContent-Length: 12\r\n\r\n" + json,
         "POST /api/look HTTP/1.1\r\nHost: a\r\nContent-Length: 12\r\n\r\n" + json},
        {"chunks with extensions and a trailer",
         "POST /x HTTP/1.1\r\nTransfer-Encoding: Chunked\r\nHost: a\r\n\r\n5;ext=1\r\n{\"fra\r\n7 \r\nme\": "
         "3}\r\n"
         "0\r\nX-Trailer: dropped\r\n\r\n",
         "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 12\r\n\r\n" + json},
        {"an expectation", "POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 12\r\n\r\n" + json,
         "POST /x HTTP/1.1\r\nContent-Length: 12\r\n\r\n" + json},
        {"empty lines before it", "\r\n\r\nGET / HTTP/1.0\r\n\r\n", "GET / HTTP/1.0\r\n\r\n"},
        {"a zero length", "POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
         "POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const Case& c : cases)
        for (bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", at once"));
            RequestReader reader;
            ASSERT_EQ(FeedAll(reader, c.in, byteByByte), State::Complete) << reader.refusal();
            EXPECT_EQ(reader.request(), c.out);
        }
}

TEST(RequestReader, PipelinedRequestsStayApartAndAnExpectationIsAnsweredOnce) {
    RequestReader reader;
    // Two whole requests and the start of a third in one Feed. The reader reports the first and
    // keeps the bytes behind it for Next.
    const std::string two = "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nokGET /b HTTP/1.1\r\n\r\nGET /c HT";
    ASSERT_EQ(reader.Feed(two.data(), two.size()), State::Complete);
    EXPECT_EQ(reader.request(), "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nok");
    // No new bytes are fed here: Next drops the finished request and reads on in what was kept.
    ASSERT_EQ(reader.Next(), State::Complete);
    EXPECT_EQ(reader.request(), "GET /b HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reader.Next(), State::Reading);
    // started tells a request cut off part way, here "GET /c HT", from a connection with nothing
    // pending, as after the third request below.
    EXPECT_TRUE(reader.started());
    const std::string rest = "TP/1.1\r\n\r\n";
    ASSERT_EQ(reader.Feed(rest.data(), rest.size()), State::Complete);
    EXPECT_EQ(reader.request(), "GET /c HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reader.Next(), State::Reading);
    EXPECT_FALSE(reader.started());

    const std::string head = "POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n";
    // The head is whole but its 3 body bytes are still due, which is when a client waiting for 100
    // Continue needs the answer. TakeContinue hands that out once, so it can't be sent twice.
    ASSERT_EQ(reader.Feed(head.data(), head.size()), State::Reading);
    EXPECT_TRUE(reader.TakeContinue());
    EXPECT_FALSE(reader.TakeContinue());
    ASSERT_EQ(reader.Feed("abc", 3), State::Complete);
}

TEST(RequestReader, EveryLimitHoldsForEveryFramingAndIsNamed) {
    // Left without the blank line that ends a head, so that each case can add its own headers.
    const std::string kHead = "POST /api/look HTTP/1.1\r\nHost: a\r\n";
    std::string manyLines = "GET / HTTP/1.1\r\n";
    // The <= makes one line more than the limit. No blank line follows, so the refusal can't wait
    // for the end of the head.
    for (size_t i = 0; i <= kMaxHeaderLines; ++i)
        manyLines += "X-Line-" + std::to_string(i) + ": v\r\n";
    const std::string big(kMaxBodyBytes + 1, 'x');
    struct Case {
        const char* name;
        std::string in;
        int status;
        const char* says;
    };
    // Several inputs stop before their request could end, such as the long header, the long chunk
    // line and the chunk size ffffffffff (2^40 - 1) with no data after it. They pass only if the
    // reader refuses on what it has so far.
    const std::vector<Case> cases = {
        {"header lines", manyLines, 431, "more than 100 header lines"},
        {"a long header", "GET / HTTP/1.1\r\nX-Long: " + std::string(kMaxHeadBytes, 'v'), 431, "16 KiB"},
        {"a length past the limit",
         kHead + "Content-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n", 413, "256 KiB"},
        {"a huge length", kHead + "Content-Length: 999999999999\r\n\r\n", 413, "256 KiB"},
        {"chunks past the limit", kHead + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(big, 4096), 413,
         "256 KiB"},
        {"one chunk past the limit", kHead + "Transfer-Encoding: chunked\r\n\r\nffffffffff\r\n", 413,
         "256 KiB"},
        {"a long chunk line", kHead + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(2000, 'e'), 400,
         "1 KiB"},
        {"a long trailer",
         kHead + "Transfer-Encoding: chunked\r\n\r\n0\r\nX: " + std::string(kMaxHeadBytes, 't'), 431,
         "16 KiB"},
        {"a chunk size that is no number", kHead + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400,
         "hexadecimal"},
        {"a chunk without its CRLF", kHead + "Transfer-Encoding: chunked\r\n\r\n2\r\nokXY", 400, "CRLF"},
        {"both framings", kHead + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n", 400, "both"},
        {"two lengths", kHead + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n", 400, "two Content-Lengths"},
        {"a length that is no number", kHead + "Content-Length: -1\r\n\r\n", 400, "Content-Length"},
        {"another coding", kHead + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501, "chunked"},
        {"another expectation", kHead + "Expect: 200-ok\r\n\r\n", 417, "100-continue"},
        {"a folded header", kHead + "X-A: 1\r\n  folded\r\n\r\n", 400, "folded"},
        {"a bare line feed", "GET / HTTP/1.1\r\nX-A: 1\nX-B: 2\r\n\r\n", 400, "bare"},
        {"space before the colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400, "NAME: VALUE"},
        {"no version", "GET /\r\n\r\n", 400, "request line"},
        {"another version", "GET / HTTP/2.0\r\n\r\n", 505, "HTTP/1.1"},
    };
    for (const Case& c : cases)
        for (bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", at once"));
            RequestReader reader;
            // Status and text must be the same for both ways of feeding, so a limit can't depend
            // on how much one Feed brings.
            EXPECT_EQ(FeedAll(reader, c.in, byteByByte), State::Refused);
            EXPECT_EQ(reader.status(), c.status);
            EXPECT_THAT(reader.refusal(), HasSubstr(c.says));
            // Refused, it takes nothing more.
            EXPECT_EQ(reader.Feed("x", 1), State::Refused);
        }
}

// Every body byte costs six on the wire ("1", CRLF, "b", CRLF), so the limit has to count decoded
// bytes: counted with its framing, this body would be far past it.
TEST(RequestReader, ABodyAtTheLimitInOneByteChunksIsTaken) {
    const std::string body(kMaxBodyBytes, 'b');
    const std::string in = "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(body, 1);
    RequestReader reader;
    // As a client sends it: pieces of a socket read.
    State state = State::Reading;
    // 65536 is no multiple of six, so the cuts fall at different places inside a chunk's framing.
    // Only the last piece holds the end of the zero chunk, so the state it returns is the one
    // checked.
    for (size_t at = 0; at < in.size(); at += 65536)
        state = reader.Feed(in.data() + at, std::min<size_t>(65536, in.size() - at));
    ASSERT_EQ(state, State::Complete) << reader.refusal();
    EXPECT_EQ(reader.request(),
              "POST /x HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

}  // namespace
}  // namespace skyfork::preview
