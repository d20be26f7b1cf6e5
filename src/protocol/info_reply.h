#pragma once
// The reply to "version -r" decoded without any I/O, so the query, the tests and a fuzz target share one
// reading of it. Layout in version_query.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/receiver_info.h"

namespace torvel {

// The reply's first word: the body length, or a protocol marker followed by the length.
struct InfoWord {
  uint16_t word = 0;
  bool marker = false;  // word >= 0xB721
  int major = 0;        // (word - 0xB700) / 16, with a marker
  int minor = 0;        // (word - 0xB700) % 16, with a marker
};

InfoWord ReadInfoWord(uint16_t word);

// The window title the wizard shows after the first word: the tool's title, followed by
// " Protocol version: major.minor" when the word is a marker.
std::string InfoTitle(const InfoWord& first);

// A body the buffers can take: 2 to 6400 bytes, and no more whole records than the 16 of rawHeaders.
bool InfoBodyLengthAcceptable(uint32_t length);

enum class InfoBodyResult { Ok, OutOfLimits, BadChecksum };

// Checks body (length bytes) against crc and decodes it: flash size, info byte, the chunk rows, and with
// wizardForm the raw records ("NCRC" in the crc field of 0x04FB0100) and the first chunk's version. receiver
// and firstChunkVersion are written only on Ok; firstChunkVersion may be null.
InfoBodyResult DecodeInfoBody(const uint8_t* body, uint32_t length, uint32_t crc, bool wizardForm,
                              ReceiverInfo& receiver, FirstChunkVersion* firstChunkVersion);

// A whole reply as it follows the command's echo, for tests and fuzzing: the same reading the query makes of
// the bytes it waits for one piece at a time.
enum class InfoReplyResult {
  Ok,
  MissingWord,      // fewer than 2 bytes
  MissingLength,    // a marker without the length word
  OutOfLimits,      // body length outside 2..6400, or more than 16 records
  MissingBody,
  MissingChecksum,
  BadChecksum,
};

struct InfoReply {
  InfoWord first;
  uint32_t bodyLength = 0;
  ReceiverInfo receiver;
  FirstChunkVersion firstChunkVersion{};
};

InfoReplyResult ParseInfoReply(const uint8_t* data, size_t size, bool wizardForm, InfoReply& reply);

}  // namespace torvel
