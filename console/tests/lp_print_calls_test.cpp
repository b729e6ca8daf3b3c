// The formatting engine against a recording console_write: the calls themselves, which the
// line alone cannot show (an empty run or the closing write sends nothing), their context word,
// and whether literal text is sent in place from the format.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/host/stopped_forever.hpp"
#include "console/lp_print.hpp"
#include "console/uart.hpp"

namespace {

struct Call {
  bool from_format;   // the buffer lies inside the format: literal text sent in place
  std::string bytes;  // the `length` bytes of the buffer
  bool operator==(const Call&) const = default;
};

void PrintTo(const Call& call, std::ostream* os) {
  *os << (call.from_format ? "format" : "elsewhere") << " \"";
  for (const char c : call.bytes) {
    if (c == '\0') {
      *os << "\\0";
    } else {
      *os << c;
    }
  }
  *os << "\" (" << call.bytes.size() << ")";
}

struct Recording {
  std::string format;
  std::vector<Call> calls;
  std::vector<std::uint32_t> contexts;
  std::vector<std::int32_t> lengths;
};

Recording recording;

}  // namespace

// Replaces the transmitter in this test program.
void console_write(std::uint32_t context, const char* buffer, std::int32_t length) {
  const std::string& format = recording.format;
  const bool from_format =
      buffer >= format.data() && buffer + length <= format.data() + format.size();
  recording.calls.push_back({from_format, std::string(buffer, length > 0 ? length : 0)});
  recording.contexts.push_back(context);
  recording.lengths.push_back(length);
}

namespace {

using namespace std::string_literals;

Call run(const std::string& text) {
  return {true, text};
}
Call field(const std::string& text) {
  return {false, text};
}
const Call closing_write{false, "\0"s};
const Call fatal_write{false, "fatal error in lp_Print!"};

struct CallCase {
  std::string format;
  std::vector<arg_word> words;
  std::vector<Call> calls;
};

TEST(LpPrintCalls, WritesEveryRunAndFieldThenTheClosingWrite) {
  const std::string empty, str257(257, 's'), run257(257, 'q');
  const CallCase cases[] = {
      {"", {}, {run(""), closing_write}},
      {"100%", {}, {run("100"), run(""), closing_write}},
      {"%%", {}, {run(""), run("%"), run(""), closing_write}},
      {"%5%x", {}, {run(""), run("%"), run("x"), closing_write}},
      {"a%db", {5}, {run("a"), field("5"), run("b"), closing_write}},
      {"%x%x", {1, 2}, {run(""), field("1"), run(""), field("2"), run(""), closing_write}},
      {"%c", {0}, {run(""), field("\0"s), run(""), closing_write}},
      {"%s",
       {reinterpret_cast<arg_word>(empty.c_str())},
       {run(""), field(""), run(""), closing_write}},
      {"ab%257dcd", {7}, {run("ab"), fatal_write}},
      {"%s!", {reinterpret_cast<arg_word>(str257.c_str())}, {run(""), fatal_write}},
      {"%d" + run257, {1}, {run(""), field("1"), fatal_write}},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE("format \"" + c.format + "\"");
    recording = {c.format, {}, {}, {}};
    bool stopped = false;
    try {
      lp_Print(recording.format.c_str(), c.words.data());
    } catch (const StoppedForever&) {
      stopped = true;
    }
    EXPECT_EQ(stopped, c.calls.back() == fatal_write);
    EXPECT_EQ(recording.calls, c.calls);
    EXPECT_EQ(recording.contexts, std::vector<std::uint32_t>(recording.calls.size(), 0));
    for (std::size_t i = 0; i < recording.calls.size(); ++i) {
      EXPECT_EQ(recording.lengths[i], static_cast<std::int32_t>(recording.calls[i].bytes.size()));
    }
  }
}

}  // namespace
