// The transmitter, seen through the recording UART registers: the words that reach the
// transmit holding register, and the status polls around each of them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/host/uart_recorder.hpp"
#include "console/uart.hpp"

namespace {

using uart_recorder::Access;
using Words = std::vector<std::uint32_t>;

struct WriteCase {
  const char* what;
  std::string bytes;  // the buffer's contents
  bool readable;      // false: pass a null buffer, so that any read of it crashes the test
  std::int32_t length;
  std::uint32_t context;
  Words words;  // stored into the transmit holding register, in order
};

TEST(ConsoleWrite, SendsWhatEachBufferCallsFor) {
  using namespace std::string_literals;
  const WriteCase cases[] = {
      {"line feed inside", "a\nb", true, 3, 0, {0x61, 0x0a, 0x0d, 0x62}},
      {"lone NUL, the closing write", "\0"s, true, 1, 0, {}},
      {"lone line feed", "\n", true, 1, 0, {0x0a, 0x0d}},
      {"lone other byte", "x", true, 1, 0, {0x78}},
      {"NULs in a longer buffer", "\0\0"s, true, 2, 0, {0x00, 0x00}},
      {"NUL then a byte", "\0z"s, true, 2, 0, {0x00, 0x7a}},
      {"length 0", "", false, 0, 0, {}},
      {"length -1", "", false, -1, 0, {}},
      {"length -2^31", "", false, INT32_MIN, 0, {}},
      {"carriage return, line feed", "\r\n", true, 2, 0, {0x0d, 0x0a, 0x0d}},
      {"two line feeds", "\n\n", true, 2, 0, {0x0a, 0x0d, 0x0a, 0x0d}},
      {"byte 0xe9 sign-extended", "\xe9", true, 1, 0, {0xffffffe9}},
      {"bytes around 0x80", "\x7f\x80\xff", true, 3, 0, {0x7f, 0xffffff80, 0xffffffff}},
      {"context other than 0", "a\nb", true, 3, 0xdeadbeef, {0x61, 0x0a, 0x0d, 0x62}},
      {"only length bytes", "abc", true, 2, 0, {0x61, 0x62}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    uart_recorder::reset();
    console_write(c.context, c.readable ? c.bytes.data() : nullptr, c.length);
    EXPECT_EQ(uart_recorder::stored_words(), c.words);
  }
}

TEST(UartPutChar, StoresTheWordUnmasked) {
  uart_recorder::reset();
  for (const std::int32_t character : {0x41, -23, 0x142, 0x12345678, INT32_MIN}) {
    uart_put_char(character);
  }
  EXPECT_EQ(uart_recorder::stored_words(),
            (Words{0x41, 0xffffffe9, 0x142, 0x12345678, 0x80000000}));
}

// With a transmitter that stays busy for two polls after each store, every store must come
// right after a poll that saw the holding register empty, and each character must end with
// such a poll too.
TEST(UartPutChar, WaitsForAnEmptyHoldingRegisterBeforeAndAfterEachStore) {
  uart_recorder::reset(2);
  console_write(0, "a\n", 2);

  const Access busy{Access::Kind::line_status_read, uart_recorder::line_status_busy};
  const Access ready{Access::Kind::line_status_read, uart_recorder::line_status_ready};
  const auto store = [](std::uint32_t word) {
    return Access{Access::Kind::transmit_holding_store, word};
  };
  const std::vector<Access> expected = {
      busy,  busy,        ready, store(0x61), busy,  busy, ready,  // 'a', the UART busy at first
      ready, store(0x0a), busy,  busy,        ready,               // line feed
      ready, store(0x0d), busy,  busy,        ready,               // the added carriage return
  };
  EXPECT_EQ(uart_recorder::accesses(), expected);
}

}  // namespace
