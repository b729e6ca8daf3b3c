// What an emulator forgives and a real 24Kc does not: the order and the values of the control
// register writes, the barriers and the cache passes, and the state that startup leaves.
#include <gtest/gtest.h>

#include "boot/tests/boot_checks.hpp"
#include "tools/board/mips_decode.hpp"
#include "tools/board/report.hpp"

namespace dravlin::boot_tests {
namespace {

using board::BoardResult;
using board::link_address;
using Account = std::vector<std::string>;

// The control registers as the previous stage leaves them, and as startup must write them.
struct EntryState {
  std::uint32_t status = board::default_status, status_written = 0x1040ff00;
  // The account makes no use of K0: Config is expected as 0x80008483 whatever K0 was on entry.
  std::uint32_t k0 = 2;
};

// Everything traced, with the console's text in between, in the order it happened.
Account account_of(const BoardResult& result) {
  // `sent` counts the console characters already placed in the account. Text that went out before
  // a traced run is inserted ahead of it, so comparing two accounts also checks how printing and
  // hardware operations interleave.
  Account account;
  std::size_t sent = 0;
  for (const board::TraceRun& run : board::summarise_trace(result.trace)) {
    if (run.entry.console_size > sent) {
      account.push_back(result.console.substr(sent, run.entry.console_size - sent));
      sent = run.entry.console_size;
    }
    const std::string text = board::describe(run);
    // The program counter is cut off because it varies with code layout; a description without one
    // is kept whole, since find then returns npos.
    account.push_back(text.substr(0, text.find(" (pc")));
  }
  // Pushed even when empty, so an account always ends with console text. A boot that printed
  // nothing after its last traced operation would end in "" and not match.
  account.push_back(result.console.substr(sent));
  return account;
}

// Lines are rounded up: 33 bytes give 2 lines, the last at first + 32. `first` must be the start
// of a line and `bytes` must not be 0, because lines - 1 would wrap and name a line before
// `first`.
std::string cache_pass(std::uint32_t first, std::size_t bytes) {
  const auto lines = static_cast<std::uint32_t>((bytes + 31) / 32);
  return "cache pass, " + std::to_string(lines) + " lines D then I from " + hex(first) + " to " +
         hex(first + 32 * (lines - 1));
}

// The account of a boot of `image`: startup's part, then `rest`.
Account expected_account(const Image& image, std::uint32_t load_address, const Account& rest,
                         const EntryState& state = {}) {
  // The comparison is element by element, so this fixes the order as well as the values. Each ehb
  // has to come after the writes it covers: it makes them take effect for the instructions that
  // follow.
  Account account = {"mtc0 WatchLo = 0x00000000",
                     "mtc0 WatchHi = 0x00000000",
                     "mtc0 Cause = 0x00000000",
                     "mtc0 Status = " + hex(state.status_written),
                     "ehb",
                     "mtc0 Config = 0x80008483",
                     "mtc0 Count = 0x00000000",
                     "mtc0 Compare = 0x00000000",
                     "ehb"};
  // Only an image loaded elsewhere is copied to its link address, and only the copied code needs a
  // pass and a sync before it is run. At the link address, either one would be an unexpected
  // entry.
  if (load_address != link_address) {
    account.insert(account.end(), {cache_pass(link_address, image.raw.size()), "sync"});
  }
  account.insert(account.end(), rest.begin(), rest.end());
  return account;
}

// Without kernel bytes no pass is expected, so nothing splits the console text and the transcript
// is one entry. Otherwise the pass must fall between the two texts, after decoding and before the
// start message.
Account success(std::size_t kernel_bytes) {
  if (kernel_bytes == 0) return {success_transcript};
  return {decoded_text, cache_pass(kernel_base, kernel_bytes), start_text};
}

TEST(BootOrder, FromEveryLoadAddress) {
  const Image& image = small_image();
  // 0x83000004 is word-aligned but not at the start of a 32-byte line, and 0xa3200000 lies in the
  // uncached segment, so neither alignment nor a cached source may be assumed by the copy.
  for (const std::uint32_t load : {0x80060000u, link_address, 0x83000004u, 0xa3200000u}) {
    SCOPED_TRACE("loaded at " + hex(load));
    board::BoardConfig config = raw_boot(image, load);
    config.capture_ram = true;
    const BoardResult result = board::run_board(config);
    expect_clean_hand_off(result, small_kernel());
    EXPECT_EQ(account_of(result), expected_account(image, load, success(small_kernel().size())));

    // A line that is written after its pass would stay in the data cache.
    for (const board::TraceEntry& entry : result.trace) {
      if (entry.kind != board::TraceKind::cache) continue;
      // Offset 28 is the last of the line's eight words, the one an ascending copy stores last.
      // The final RAM is the reference, so a later store to that word shows as a difference.
      ASSERT_EQ(entry.value, ram_word(result, entry.address + 28)) << hex(entry.address);
    }

    ASSERT_TRUE(result.at_boot_main);
    EXPECT_EQ(result.at_boot_main->static_data, (std::array<std::uint32_t, 8>{}));
    const auto& gpr = result.at_boot_main->gpr;
    // By the calling convention compiled code may overwrite these registers freely, so they can
    // only be checked on arrival at boot_main. Startup code that begins to use one of them fails
    // here.
    for (const unsigned n : {2, 3, 12, 13, 14, 15, 24, 25}) {  // the rest shows at the hand-off
      EXPECT_EQ(gpr[n], board::seed_pattern(n)) << board::gpr_name(n);
    }
    // ra is what startup's branch-and-link wrote, at the run address.
    EXPECT_LT(gpr[31] - load, 0x100u);
    // The same return address must survive to the hand-off. The unsigned subtraction in the check
    // before this one also rejects an address below `load`, which would wrap to a huge value.
    EXPECT_EQ(result.registers.gpr[31], gpr[31]);
  }
}

TEST(BootOrder, FromEveryEntryState) {
  // In each row the written Status is the entry value with bit 28 set and bits 0-4 cleared, the
  // rest kept: 0x0040ff1f becomes 0x1040ff00. A constant write would fail on the other rows.
  const EntryState states[] = {{0x00000000, 0x10000000, 0},
                               {0x10000000, 0x10000000, 3},
                               {0x0040ff1f, 0x1040ff00, 7},
                               {0xf8605503, 0xf8605500, 4},
                               {0x0000aa0c, 0x1000aa00, 5}};
  const Bytes kernel = mips_kernel(100);
  const Image image = build_image(kernel);
  for (const EntryState& state : states) {
    SCOPED_TRACE("Status " + hex(state.status) + ", K0 " + std::to_string(state.k0));
    board::BoardConfig config = elf_boot(image);
    config.status = state.status;
    // K0 has to be replaced, not merged: OR-ing 3 into an entry value of 4 would give 7, and the
    // account expects 3 in every row.
    config.config = 0x80008480 | state.k0;
    // The arguments differ from row to row and include both extremes, so the check of registers 4
    // to 7 below shows that startup and the loader pass them on unchanged.
    config.arguments = {0, 0xffffffff, state.status, state.k0};
    const BoardResult result = board::run_board(config);
    expect_clean_hand_off(result, kernel);
    EXPECT_EQ(account_of(result), expected_account(image, kernel_base, success(100), state));
    for (unsigned n = 0; n < 4; ++n) EXPECT_EQ(result.registers.gpr[4 + n], config.arguments[n]);
  }
}

// The board's Config differs only in K0, so a constant in its place would run alike; and a no-op
// leaves no trace. Both show in the code.
TEST(BootOrder, ConfigIsReadFirstAndFollowedByANoOp) {
  const Image& image = small_image();
  std::vector<std::string> moves;
  // raw[0] stands at the link address, so this walks the startup code word by word and stops where
  // boot_main begins.
  for (std::uint32_t at = 0; at < *image.link.boot_main - link_address; at += 4) {
    const std::uint32_t word = be32(&image.raw[at]);
    // The top eleven bits are the opcode 0x10 and a zero move field: 0x10 << 5 is 0x200, which is
    // mfc0.
    const bool is_mfc0 = word >> 21 == 0x200;
    if (!is_mfc0 && !board::is_mtc0(word)) continue;
    // The select counts too, since other configuration registers share Config's number and differ
    // only there.
    if (board::cp0_name(board::rd_register(word), board::cp0_select(word)) != "Config") continue;
    moves.push_back((is_mfc0 ? "read " : "write ") + std::to_string(board::rt_register(word)));
    if (!is_mfc0) {
      // An all-zero word is the MIPS no-op.
      EXPECT_EQ(be32(&image.raw[at + 4]), 0u);
    }
  }
  // Fatal on any other count, because both elements are indexed next.
  ASSERT_EQ(moves.size(), 2u);
  // substr(6) drops "write " and leaves the register number: "write 8" requires "read 8" before
  // it. This checks the order and the shared register at once.
  EXPECT_EQ(moves[0], "read " + moves[1].substr(6)) << "read into the register that is written";
}

TEST(BootOrder, TheCopyEndsAtTheNextMultipleOf32) {
  // The two extremes of rounding: an end already on a line boundary, and one a single byte past
  // it, where the last line is nearly all padding.
  for (const std::uint32_t residue : {0u, 1u}) {
    Bytes kernel, stream;
    // Kernel sizes are tried until the compressed stream ends at the wanted residue. The empty
    // stream forces a first round. This relies on stream_start being the same for every image,
    // which the assertion after the build confirms.
    for (std::size_t size = 1;
         stream.empty() || (*small_image().link.stream_start + stream.size()) % 32 != residue;
         ++size) {
      kernel = mips_kernel(size);
      stream = liblzma_encode(kernel, {.dictionary = 4096});
    }
    const Image image = build_image_from_stream(stream);
    ASSERT_EQ(*image.link.image_end % 32, residue);
    for (const std::uint32_t load : {0x80060000u, link_address}) {
      SCOPED_TRACE("image_end " + hex(*image.link.image_end) + ", loaded at " + hex(load));
      board::BoardConfig config = raw_boot(image, load);
      // The padding up to the line boundary gets a recognisable value, so the comparison below
      // also covers the bytes that the copy takes along after image_end.
      config.image.resize(board::round_up_32(image.raw.size()), 0x5a);
      config.capture_ram = true;
      const BoardResult result = board::run_board(config);
      expect_clean_hand_off(result, kernel);
      EXPECT_EQ(account_of(result), expected_account(image, load, success(kernel.size())));
      // The mask turns the link address into a physical one, which indexes the captured RAM.
      EXPECT_TRUE(std::equal(config.image.begin(), config.image.end(),
                             result.ram.begin() + (link_address & 0x1fffffff)));
    }
  }
}

TEST(BootOrder, TheKernelsPassCoversExactlyItsStatedSize) {
  // The last ends early, at its end marker.
  const std::pair<std::size_t, std::size_t> decoded_and_stated[] = {
      {0, 0}, {1, 1}, {32, 32}, {33, 33}, {4096, 4096}, {1000, 1200}};
  // The pass follows the stated size: 1200 bytes need 38 lines, where the 1000 decoded bytes would
  // need only 32. The sizes 32 and 33 sit on either side of a line boundary.
  for (const auto& [decoded, stated] : decoded_and_stated) {
    SCOPED_TRACE(stated);
    Bytes kernel = mips_kernel(decoded);
    const Image image = build_image_from_stream(marked_stream(kernel, stated));
    // At its link address, so that the output area holds the fill pattern, not the image.
    const BoardResult result = board::run_board(raw_boot(image, link_address));
    while (kernel.size() < stated) kernel.insert(kernel.end(), {0xfe, 0xed, 0xf0, 0x0d});
    // For the early end, the kernel now carries 50 fill words for the 200 bytes that were never
    // decoded, so those must still be as they were before the boot.
    expect_clean_hand_off(result, kernel);
    EXPECT_EQ(account_of(result), expected_account(image, link_address, success(stated)));
  }
}

TEST(BootOrder, AFailureHaltsOnABranchWithoutAKernelPass) {
  const Bytes good = marked_stream(mips_kernel(3000, 3), 3000);
  // 225 is the first invalid properties byte, as the largest valid one is (4 * 5 + 4) * 9 + 8 =
  // 224. The size kernel_room + 1 is the smallest that must be refused.
  const struct {
    const char* name;
    Bytes stream;
    const std::string& transcript;
    bool writes_output = false;
  } cases[] = {{"properties 225", make_stream(225, 1u << 23, 100, Bytes(64)), rejected_transcript},
               {"properties 255", make_stream(255, 1u << 23, 100, Bytes(64)), rejected_transcript},
               {"nothing after the header", make_stream(0x5d, 1u << 16, 10), data_error_transcript},
               {"kernel_size 0x017a0001", with_size(good, kernel_room + 1), data_error_transcript},
               {"kernel_size all ones", with_size(good, UINT64_MAX), data_error_transcript},
               {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2),
                data_error_transcript, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = build_image_from_stream(c.stream);
    board::BoardConfig config = elf_boot(image);
    config.capture_ram = true;
    const BoardResult result = board::run_board(config);
    EXPECT_EQ(result.outcome, board::Outcome::halted) << result.detail;
    // The transcript is the only entry after startup's part, so a pass over the kernel area would
    // show as an extra one.
    EXPECT_EQ(account_of(result), expected_account(image, kernel_base, {c.transcript}));
    // Not a `wait`: a pending interrupt ends that even while interrupts are disabled.
    const std::uint32_t pc = result.registers.pc;
    EXPECT_NE(result.detail.find("a branch to itself"), std::string::npos) << result.detail;
    // The delay slot runs on every round of the loop, so anything but a no-op there would be
    // repeated for ever.
    EXPECT_EQ(ram_word(result, pc + 4), 0u) << "a no-op in its delay slot";
    // The image was loaded at kernel_base, so its own first word is still there unless the decoder
    // has stored output. Only the truncated stream gets that far; the others must be refused
    // before the first store.
    EXPECT_EQ(ram_word(result, kernel_base) != be32(image.raw.data()), c.writes_output);
  }
}

}  // namespace
}  // namespace dravlin::boot_tests
