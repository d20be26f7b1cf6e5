/*
 * Turns what the image layer reports into the texts and message boxes every front end shows. Walk
 * problems become one plain sentence; an unsound chain adds the image and a padded chain address.
 * A chunk-file decision becomes an optional version notice followed by its refusal. Image failures
 * become a single error box, which ImageReady shows. Numbers appear in hex with a 0x prefix.
 */
#include "workflow/image_texts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "image/whole_image.h"
#include "protocol/transfer.h"

namespace torvel {

namespace {

// Uppercase hex with no padding, so 500 becomes 0x1F4; the 16-byte buffer holds 0x, eight digits
// and the terminator.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%" PRIX32, value);
  return text;
}

// A 16-byte field shown as text: up to its first zero byte, at most 16 bytes, each shown faithfully.
std::string FieldText(const BootVersion& field) {
  // With no zero byte, find returns end() and all 16 bytes are shown; bytes V, 1, 0 give a
  // two-byte text.
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return ShownText(std::string_view(reinterpret_cast<const char*>(field.data()),
                                    static_cast<size_t>(end - field.begin())));
}

// The wizard's exclamation box, used for the version line and every refusal.
Message Say(const std::string& text) { return AppBox(text, Icon::Exclamation); }

std::string RefusalText(const ChunkFileDecision& decision) {
  using Refusal = ChunkFileDecision::Refusal;
  switch (decision.refusal) {
    case Refusal::None:
    // Empty text: None refuses nothing, and CannotOpen gets its own error box from
    // ChunkFileMessages instead.
    case Refusal::CannotOpen: break;
    case Refusal::TooLargeForChunk: return kFileTooLargeForChunk;
    case Refusal::ChunkNotFound: return "could not find corresponding chunk.";
    case Refusal::LargerThanFlash:
      return "The chunk in this file is " + std::to_string(decision.chunkBytes) +
             " bytes long, more than the largest flash (" + std::to_string(kLargestFlashBytes) + " bytes).";
    case Refusal::BootVersionDiffers: return "Bootloader version not compitable.";
    case Refusal::Empty: return decision.file + " is empty.";
    case Refusal::CutImage:
      return decision.file + " begins with the chunk " + ShownText(decision.cutChunk) +
             ": it is an image cut short, not a payload of " + ShownText(decision.chunkName) + ".";
  }
  return std::string();
}

}  // namespace

std::string WalkProblemText(const WalkResult& walk) {
  // Read only by the texts that name a header field (id, offset, length, crc).
  const ChunkHeader& h = walk.badHeader;
  switch (walk.problem) {
    case WalkProblem::None: return std::string();
    case WalkProblem::NotAFile: return "it is not a file of bytes (a folder, a FIFO or a device)";
    case WalkProblem::CannotOpen: return "the file can not be opened";
    case WalkProblem::LargerThan4GiB: return "the file is larger than 4 GiB";
    case WalkProblem::CannotRead: return "the file can not be read";
    case WalkProblem::Empty: return "the file is empty";
    case WalkProblem::ShorterThanHeader: return "the file is shorter than one chunk header";
    case WalkProblem::NoLastChunk: return "the file ends after a chunk whose offset is not 0 (no last chunk)";
    case WalkProblem::HeaderPastEnd: return "the header reaches past the end of the file";
    case WalkProblem::HeaderUnreadable: return "the header can not be read";
    case WalkProblem::IdComplement: return "id " + Hex(h.id) + ": its first two bytes do not add up to 0xFF";
    case WalkProblem::OffsetTooLarge: return "offset " + Hex(h.offset) + " is larger than 2 MiB";
    case WalkProblem::LengthNotInSlot:
      return "length " + Hex(h.length) + " does not fit in the slot of " + Hex(h.offset) + " bytes";
    case WalkProblem::CoveredPastEnd:
      return "the checksummed bytes (length " + Hex(h.length) + ") reach past the end of the file";
    case WalkProblem::CoveredUnreadable: return "the checksummed bytes can not be read";
    case WalkProblem::ChecksumMismatch:
      return "checksum " + Hex(walk.checksum) + " does not match the header's " + Hex(h.crc);
  }
  // Reached only for a value no case names, giving an empty text.
  return std::string();
}

std::string UnsoundChainText(const std::string& image, const WalkResult& walk) {
  // An empty image gets no address or walk text, only this short line.
  if (walk.problem == WalkProblem::Empty) return image + " is empty.";
  // Padded to eight digits, unlike Hex: a problem at 0x200 reads 0x00000200.
  char where[32];
  std::snprintf(where, sizeof where, "0x%08X", walk.problemAt);
  return image + ": the chunk chain is not sound at " + where + ": " + WalkProblemText(walk);
}

std::string NothingSentText(const std::string& image) {
  return "Nothing was sent: " + image + " is not a sound image. --force sends it as it is.";
}

std::vector<Message> ChunkFileMessages(const ChunkFileDecision& decision) {
  std::vector<Message> messages;
  // Nothing else is reported for a file that could not be opened, not even compared versions.
  if (decision.refusal == ChunkFileDecision::Refusal::CannotOpen) {
    messages.push_back(AppBox("Can not open file!", Icon::Error));
    return messages;
  }
  if (decision.versionsCompared) {
    Message versions = Say("Slave: " + FieldText(decision.receiverBoot) + ", Local: " + FieldText(decision.fileBoot));
    // Built by Say, then marked a notice: the versions are shown whether or not the file is
    // accepted.
    versions.kind = MessageKind::Notice;
    messages.push_back(std::move(versions));
  }
  // The refusal's reason follows the version line, so a refused file whose versions were compared
  // brings two boxes.
  if (!decision.Accepted()) messages.push_back(Say(RefusalText(decision)));
  return messages;
}

Message ImageFailureBox(const ImageFailure& failure) {
  switch (failure.problem) {
    case ImageProblem::None: break;
    case ImageProblem::CannotOpenFile: return ErrorBox(kCanNotOpenFile, Icon::Error);
    // This failure's box has no icon, and EncoderNotStarted below shows the system's own text with
    // an information icon.
    case ImageProblem::NotEnoughMemory: return ErrorBox(kNotEnoughMemory, Icon::None);
    case ImageProblem::ReadFileError: return ErrorBox(kReadFileError, Icon::Error);
    case ImageProblem::CannotCreateTemporary: return ErrorBox("Can create temporary file!", Icon::Error);
    case ImageProblem::CannotWriteTemporary: return ErrorBox("Write temporary file error!", Icon::Error);
    case ImageProblem::EncoderNotStarted: return ErrorBox(failure.systemText, Icon::Information);
    case ImageProblem::CompressFailed: return ErrorBox("Compress image failed!", Icon::Error);
  }
  // ImageProblem::None and any unnamed value end here with an empty error box.
  return ErrorBox(std::string(), Icon::Error);
}

bool ImageReady(Frontend& ui, const ImageFailure& failure) {
  if (!failure.Failed()) return true;
  ui.ShowMessage(ImageFailureBox(failure));
  return false;
}

}  // namespace torvel
