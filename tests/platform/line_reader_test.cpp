/*
 * Checks how LineReader cuts the bytes of a file descriptor into lines. The tests hand pieces of
 * input to linesOf, which feeds them through a pipe from a second thread while the calling thread
 * collects lines until the input ends. The tables cover terminators, lines split across reads, and
 * lines longer than the limit on kept bytes, and each expected list must match in content, number
 * and order.
 */
#include "platform/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace trr::platform {
namespace {

/// Every line that a LineReader yields for input written into a pipe piece by piece, each piece in a write of
/// its own with a pause after it, so that the reader sees the pieces in separate reads.
std::vector<std::string> linesOf(const std::vector<std::string>& pieces, std::size_t maxKeptBytes) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The writing needs a thread of its own because a pipe holds a limited amount: a large piece
    // written before anyone reads would block for good. The lambda refers to the caller's pieces,
    // which outlive it because the thread is joined before this function returns.
    std::thread writer([&pieces, fd = fds[1]] {
        for (const std::string& piece : pieces) {
            std::size_t written = 0;
            // A write to a pipe may take fewer bytes than offered, so the loop goes on from the
            // first byte not yet written.
            while (written < piece.size()) {
                const ssize_t n = ::write(fd, piece.data() + written, piece.size() - written);
                if (n <= 0) {
                    break;
                }
                written += static_cast<std::size_t>(n);
            }
            if (pieces.size() > 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        ::close(fd);
    });
    LineReader reader(fds[0], maxKeptBytes);
    std::vector<std::string> lines;
    // This loop ends only after the writer has closed its end of the pipe; while that end is open,
    // the reader waits for more input.
    while (auto line = reader.nextLine()) {
        lines.push_back(std::move(*line));
    }
    writer.join();
    // Once ended, the reader stays ended.
    EXPECT_FALSE(reader.nextLine().has_value());
    ::close(fds[0]);
    return lines;
}

struct FramingCase {
    const char* what;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
};

constexpr std::size_t kRoomy = 1000;

TEST(LineReader, FramesLinesByLf) {
    const std::vector<FramingCase> cases = {
        {"no input", {}, {}},
        {"one line", {"abc\n"}, {"abc"}},
        {"two lines", {"a\nb\n"}, {"a", "b"}},
        {"CR LF stripped", {"a\r\nb\r\n"}, {"a", "b"}},
        {"LF and CR LF mixed", {"a\nb\r\nc\n"}, {"a", "b", "c"}},
        {"lone CR kept inside", {"a\rb\n"}, {"a\rb"}},
        {"only the CR before the LF goes", {"a\r\r\n"}, {"a\r"}},
        {"CR after the LF starts the next line", {"a\n\rb\n"}, {"a", "\rb"}},
        {"last line without LF", {"a\nb"}, {"a", "b"}},
        {"only line without LF", {"{}"}, {"{}"}},
        {"last line ending in CR has no terminator", {"a\r"}, {"a\r"}},
        {"empty line", {"\n"}, {""}},
        {"empty line of CR LF", {"\r\n"}, {""}},
        {"empty lines between", {"a\n\n\nb\n"}, {"a", "", "", "b"}},
        {"blanks and tabs kept", {" \t{} \t\n"}, {" \t{} \t"}},
        {"NUL bytes kept", {std::string("a\0b\n", 4)}, {std::string("a\0b", 3)}},
        {"bytes that are not UTF-8 kept as read", {"\xFF\xC3\n"}, {"\xFF\xC3"}},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(linesOf(c.pieces, kRoomy), c.lines);
    }
}

TEST(LineReader, JoinsLinesSplitAcrossReads) {
    // A CR that ends one read can be judged only when the next byte arrives: "ab\r" followed by
    // "\ncd\r" must give "ab", with the CR dropped as part of the terminator. An LF that opens a
    // read ends the pending line, even an empty one.
    const std::vector<FramingCase> cases = {
        {"a line in single bytes", {"a", "b", "c", "\n", "d"}, {"abc", "d"}},
        {"CR and LF in different reads", {"ab\r", "\ncd\r", "\n"}, {"ab", "cd"}},
        {"LF at the start of a read", {"ab", "\n", "\ncd"}, {"ab", "", "cd"}},
        {"several lines in one read, then the rest", {"a\nb\nc", "d\n"}, {"a", "b", "cd"}},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(linesOf(c.pieces, kRoomy), c.lines);
    }
}

TEST(LineReader, KeepsALineManyReadBuffersLongWhole) {
    // Larger than any one read, written in uneven pieces.
    std::string longLine;
    // The running alphabet makes a lost, repeated or swapped stretch show up in the comparison,
    // unless it shifts the letters by a multiple of 26.
    for (std::size_t i = 0; i < 600'000; ++i) {
        longLine.push_back(static_cast<char>('a' + i % 26));
    }
    const std::vector<std::string> pieces = {longLine.substr(0, 70'001), longLine.substr(70'001, 200'000),
                                             longLine.substr(270'001) + "\r\nnext\n"};
    EXPECT_EQ(linesOf(pieces, 8'000'000), (std::vector<std::string>{longLine, "next"}));
}

TEST(LineReader, ConsumesAnOverLongLineWholeButKeepsOnlyOneByteBeyondTheLimit) {
    constexpr std::size_t kLimit = 4;
    // With a limit of 4, up to 5 bytes are kept, so a result longer than the limit marks an
    // over-long line. In "abcd\r\n" the CR belongs to the terminator and does not count, which
    // leaves exactly 4. In "abcdefghij\r\n" the CR lies beyond the kept part, and removing it must
    // not shorten "abcde".
    const std::vector<FramingCase> cases = {
        {"exactly the limit", {"abcd\n"}, {"abcd"}},
        {"exactly the limit with CR LF", {"abcd\r\n"}, {"abcd"}},
        {"one byte past the limit", {"abcde\n"}, {"abcde"}},
        {"one byte past the limit with CR LF", {"abcde\r\n"}, {"abcde"}},
        {"far past the limit, then a line", {"abcdefghij\nnext\n"}, {"abcde", "next"}},
        {"far past the limit with CR LF", {"abcdefghij\r\nnext\r\n"}, {"abcde", "next"}},
        {"far past the limit across reads", {"abc", "defg", "hij", "klm\n", "xy\n"}, {"abcde", "xy"}},
        {"over-long last line without LF", {"abcdefghij"}, {"abcde"}},
        {"CR inside the kept part", {"ab\rcdefg\nz\n"}, {"ab\rcd", "z"}},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(linesOf(c.pieces, kLimit), c.lines);
    }
    // A real over-long request: much more than the limit is read and dropped.
    const std::string huge(3'000'000, 'x');
    // The line after the long one must still come out as "{}", which shows that the dropped bytes
    // were consumed up to their LF and did not turn into further lines.
    const auto lines = linesOf({huge + "\n{}\n"}, 1'000'000);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].size(), 1'000'001U);
    EXPECT_EQ(lines[1], "{}");
}

}  // namespace
}  // namespace trr::platform
