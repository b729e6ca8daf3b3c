// The formatting engine and the print call, seen at the line: what reaches the UART for each
// format and argument words, and the fatal stop. The host build runs under AddressSanitizer, so
// a field written past the engine's field buffer, or an argument word read past the words
// given, fails the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console_printf.hpp"
#include "console/host/stopped_forever.hpp"
#include "console/host/uart_recorder.hpp"
#include "console/lp_print.hpp"

namespace {

using namespace std::string_literals;

const std::string fatal_message = "fatal error in lp_Print!";

arg_word word(std::uint32_t value) {
  return value;
}
arg_word address(const std::string& text) {
  return reinterpret_cast<arg_word>(text.c_str());
}
arg_word address(const char* text) {
  return reinterpret_cast<arg_word>(text);
}

enum class Ending { returns, fatal_stop };

struct PrintCase {
  std::string format;
  std::vector<arg_word> words;
  std::string sent;  // what reaches the line; for a fatal stop, what comes before its message
  Ending ending = Ending::returns;
};

// What reaches the line when `format` is printed with `words`, and whether the print stopped.
struct Printed {
  std::string line;
  bool stopped;
};

Printed print(const std::string& format, const std::vector<arg_word>& words) {
  uart_recorder::reset();
  bool stopped = false;
  try {
    EXPECT_EQ(lp_Print(format.c_str(), words.data()), 0);
  } catch (const StoppedForever&) {
    stopped = true;
  }
  return {uart_recorder::line(), stopped};
}

// "|%x" or "|%d" after a conversion that takes no word shows that the word is still there for
// the next one.
TEST(LpPrint, SendsWhatTheFormatAndWordsCallFor) {
  const std::string hello = "hello", abc = "abc", ab = "ab", empty, str257(257, 's'),
                    str256(256, 't'), run256(256, 'r'), run257(257, 'q');
  const PrintCase cases[] = {
      // Literal runs and cut-off specifications.
      {"", {}, ""},
      {"100%", {}, "100"},
      {"100%-", {}, "100"},
      {"100%5", {}, "100"},
      {"100%5.", {}, "100"},
      {"100%l-05.7", {}, "100"},
      {"%%", {}, "%"},
      {"%5%", {}, "%"},
      {run256, {}, run256},
      {"%d" + run256 + "%d", {word(1), word(2)}, "1" + run256 + "2"},
      // Characters outside the grammar print themselves and take no word.
      {"%#x|%x", {word(0x1f)}, "#x|1f"},
      {"%+d|%d", {word(5)}, "+d|5"},
      {"%*d|%d", {word(5)}, "*d|5"},
      {"%i|%d", {word(5)}, "i|5"},
      {"%B|%d", {word(5)}, "B|5"},
      {"% d|%d", {word(5)}, " d|5"},
      {"%\xe9|%d", {word(5)}, "\xe9|5"},
      {"%08lx|%x", {word(0x1234)}, "lx|1234"},
      {"%lld|%d", {word(7)}, "ld|7"},
      {"%-l5x|%x", {word(0x1234)}, "l5x|1234"},
      {"%0-5x|%x", {word(0x1234)}, "-5x|1234"},
      {"%--5d|%d", {word(7)}, "-5d|7"},
      {"%00-5d|%d", {word(7)}, "-5d|7"},
      // Flags, width and precision.
      {"%l-5x", {word(0x1234)}, "1234 "},
      {"%ld", {word(7)}, "7"},
      {"%005d", {word(7)}, "00007"},
      {"%-05d", {word(42)}, "42   "},
      {"%05d", {word(-42)}, "-0042"},
      {"%5d", {word(-42)}, "  -42"},
      {"%-5d", {word(-42)}, "-42  "},
      {"%5.3d", {word(7)}, "    7"},
      {"%.x", {word(0x1f)}, "1f"},
      {"%.2s", {address(hello)}, "hello"},
      // Conversions.
      {"%d", {word(0x80000000)}, "-2147483648"},
      {"%u", {word(0xffffffff)}, "4294967295"},
      {"%o", {word(0xffffffff)}, "37777777777"},
      {"%b", {word(5)}, "101"},
      {"%x", {word(0xabcdef)}, "abcdef"},
      {"%X", {word(0xabcdef)}, "ABCDEF"},
      {"%D %U %O", {word(-7), word(7), word(9)}, "-7 7 11"},
      // Character fields; a lone NUL character sends nothing.
      {"%c", {word(0)}, ""},
      {"%1c", {word(0)}, ""},
      {"%2c", {word(0)}, " \0"s},
      {"%-2c", {word(0)}, "\0 "s},
      {"%c", {word(0x142)}, "B"},
      {"%c", {word(0xe9)}, "\xe9"},
      {"%5c", {word(0x7a)}, "    z"},
      {"%05c", {word(0x7a)}, "    z"},
      {"%-5c", {word(0x7a)}, "z    "},
      // String fields.
      {"%3s", {address(empty)}, "   "},
      {"%s", {address(empty)}, ""},
      {"%1s", {address(abc)}, "abc"},
      {"%05s", {address(ab)}, "   ab"},
      {"%-4s|", {address(ab)}, "ab  |"},
      {"%s", {address(str256)}, str256},
      // Widths wrap modulo 2^32; a negative one means no fill. For a character field that
      // gives the character alone.
      {"%4294967297d", {word(7)}, "7"},
      {"%4294967295d", {word(7)}, "7"},
      {"%4294967295s", {address(ab)}, "ab"},
      {"%4294967295c", {word(0x41)}, "A"},
      {"%-2147483648c", {word(0x41)}, "A"},
      // Fields at the limit, and past it.
      {"%256d", {word(7)}, std::string(255, ' ') + "7"},
      {"%0256x", {word(7)}, std::string(255, '0') + "7"},
      {"%256c", {word(0x41)}, std::string(255, ' ') + "A"},
      {"%-256c", {word(0x41)}, "A" + std::string(255, ' ')},
      {"%256s", {address(ab)}, std::string(254, ' ') + "ab"},
      {"%257d", {word(7)}, "", Ending::fatal_stop},
      {"%-257x", {word(7)}, "", Ending::fatal_stop},
      {"%257c", {word(0x41)}, "", Ending::fatal_stop},
      {"%-257c", {word(0x41)}, "", Ending::fatal_stop},
      {"%257s", {address(ab)}, "", Ending::fatal_stop},
      {"%2147483647d", {word(7)}, "", Ending::fatal_stop},
      {"%s", {address(str257)}, "", Ending::fatal_stop},
      {"ab%257d", {word(7)}, "ab", Ending::fatal_stop},
      {"%d\n%257s", {word(5), address(ab)}, "5\n\r", Ending::fatal_stop},
      {run257, {}, "", Ending::fatal_stop},
      {"xy%d" + run257, {word(5)}, "xy5", Ending::fatal_stop},
      // Line feeds from the format and from a string field.
      {"a\nb%s", {address("c\nd")}, "a\n\rbc\n\rd"},
      {"Starting kernel at %08x...\n\n",
       {word(0x80060000)},
       "Starting kernel at 80060000...\n\r\n\r"},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE("format \"" + c.format + "\"");
    const Printed printed = print(c.format, c.words);
    if (c.ending == Ending::fatal_stop) {
      EXPECT_TRUE(printed.stopped);
      EXPECT_EQ(printed.line, c.sent + fatal_message);
    } else {
      EXPECT_FALSE(printed.stopped);
      EXPECT_EQ(printed.line, c.sent);
    }
  }
}

TEST(ConsolePrintf, HandsItsArgumentsOverAsConsecutiveWords) {
  uart_recorder::reset();
  EXPECT_EQ(console_printf("%d %d %d %d %d", 1, 2, 3, 4, 5), 0);
  EXPECT_EQ(uart_recorder::line(), "1 2 3 4 5");

  uart_recorder::reset();
  console_printf("%s and %c", "str", 'A');
  EXPECT_EQ(uart_recorder::line(), "str and A");

  uart_recorder::reset();
  console_printf("no arguments\n");
  EXPECT_EQ(uart_recorder::line(), "no arguments\n\r");

  // Narrower integers are widened to 32 bits by their own signedness.
  uart_recorder::reset();
  const std::int8_t minus_one = -1;
  const std::uint16_t big = 0xfedc;
  console_printf("%d %u %x %x %d", -7, -7, minus_one, big, true);
  EXPECT_EQ(uart_recorder::line(), "-7 4294967289 ffffffff fedc 1");

  uart_recorder::reset();
  const std::string text = "from a std::string";
  console_printf("[%s] %x", text.c_str(), 0x80060000u);
  EXPECT_EQ(uart_recorder::line(), "[from a std::string] 80060000");
}

TEST(ConsolePrintf, StopsOnAFieldPastTheLimit) {
  uart_recorder::reset();
  EXPECT_THROW(console_printf("ok %d%257d never", 1, 2), StoppedForever);
  EXPECT_EQ(uart_recorder::line(), "ok 1" + fatal_message);
}

}  // namespace
