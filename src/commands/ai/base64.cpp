/*
 * Encodes and strictly decodes standard base64. The encoder turns each three bytes into four
 * alphabet characters and pads the last group. The decoder maps characters through a table built
 * at compile time from the same alphabet and accepts only the one canonical encoding of any byte
 * string.
 */
#include "commands/ai/base64.h"

#include <array>
#include <cstdint>

namespace jottique::ai {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_decode_table() {
  // Every byte outside the alphabet, "=" included, maps to -1, which the decoder rejects.
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

constexpr auto kDecode = make_decode_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // There are four characters for each started group of three bytes: 5 bytes reserve (5+2)/3*4 =
  // 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                                (static_cast<std::uint8_t>(bytes[i + 1]) << 8) |
                                static_cast<std::uint8_t>(bytes[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte gives two characters and "==": the byte 0x4D yields "TQ==".
  if (rest == 1) {
    const std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t group = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                                (static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Only the last two characters are checked for padding. An "=" anywhere earlier stays among the
  // data characters and fails the table lookup. The size check guarantees at least four characters
  // here, so text.size() - 2 is in range.
  if (!text.empty() && text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;
  const std::size_t data_chars = text.size() - padding;

  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t accumulator = 0;
  int bits = 0;
  // Example: in "TR==" the byte 0x4D is emitted and four bits 0001 remain. Those bits are nonzero,
  // so the text is refused and only "TQ==" is accepted.
  for (std::size_t i = 0; i < data_chars; ++i) {
    const std::int8_t value = kDecode[static_cast<std::uint8_t>(text[i])];
    if (value < 0) return std::nullopt;  // also catches "=" before the end
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    // Once eight or more bits are held, the top eight are emitted and bits drops back below eight.
    // Higher bits left in the accumulator are masked off and never read.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((accumulator >> bits) & 0xFF);
    }
  }
  // Bits left over after the last whole byte carry no data and must be zero.
  if ((accumulator & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace jottique::ai
