// The reader's UTF-8 check sixteen bytes at a time against the check
// character by character: every lead byte with every second byte at every
// place of a block, and random mixes of characters, broken sequences and
// ASCII, of every length and with room to read or none past the end.
#include "json/json_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks [at, at + n) of `bytes`, with `bytes` holding room to read past it
// (the block check) or not (the fallback).
void expectSameAnswer(const std::string& bytes, size_t at, size_t n) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
  const auto* readable = reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size();
  ASSERT_EQ(json::scan::isValidUtf8(s, s + n, readable), json::scan::isValidUtf8Bytewise(s, s + n))
      << ::testing::PrintToString(bytes.substr(at, n));
}

TEST(JsonScanTest, EveryLeadAndSecondByteAtEveryPlaceOfABlock) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int second = 0; second <= 0xFF; ++second) {
      for (size_t before = 0; before <= 17; ++before) {
        std::string text(before, 'a');
        text += static_cast<char>(lead);
        text += static_cast<char>(second);
        text += "\x80\x80";
        // The whole sequence, and cut short after each byte of it.
        for (size_t cut = 0; cut <= 3; ++cut) {
          size_t n = text.size() - cut;
          expectSameAnswer(text + std::string(16, '"'), 0, n);
        }
      }
    }
  }
}

TEST(JsonScanTest, RandomMixesOfCharactersAndBrokenSequences) {
  static const char* const kPieces[] = {
      "a",
      "bc",
      "\"",
      "\\",
      "\x7F",
      "\xC2\x80",
      "\xDF\xBF",
      "\xC3\xA9",  // two bytes
      "\xE0\xA0\x80",
      "\xE2\x80\x93",
      "\xED\x9F\xBF",
      "\xEF\xBF\xBF",  // three
      "\xF0\x90\x80\x80",
      "\xF0\x9F\x9A\x80",
      "\xF4\x8F\xBF\xBF",  // four
      "\x80",
      "\xBF",
      "\xC0\x80",
      "\xC1\xBF",
      "\xE0\x9F\xBF",
      "\xED\xA0\x80",
      "\xF0\x8F\xBF\xBF",
      "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80",
      "\xFF",
      "\xC3",
      "\xE2\x80",
      "\xF0\x9F\x9A",  // cut short
  };
  constexpr size_t kCount = sizeof(kPieces) / sizeof(kPieces[0]);
  std::mt19937 random(21);
  for (int round = 0; round < 20000; ++round) {
    // Mostly valid pieces, so that long valid runs are common too.
    bool brokenToo = round % 4 == 0;
    std::string text;
    size_t pieces = random() % 40;
    for (size_t i = 0; i < pieces; ++i) {
      size_t k = random() % (brokenToo ? kCount : 15);
      text += kPieces[k];
    }
    size_t at = random() % 3;
    std::string bytes = std::string(at, 'x') + text;
    // No room past the end, room for less than a block, room for a block.
    for (size_t room : {0, 5, 16, 17}) {
      expectSameAnswer(bytes + std::string(room, '"'), at, text.size());
    }
  }
}

}  // namespace
