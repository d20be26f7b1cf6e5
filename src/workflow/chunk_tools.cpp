/*
 * Turns an image into one payload file per chunk plus a JSON manifest in a folder, turns such a
 * folder back into an image, and compares two images chunk by chunk. Each failure is worded as one
 * line of text for the user. Unpack and diff refuse an image whose chunk chain is unsound before
 * doing anything else. Every file the tools write goes through ReplaceFileWith, so a failed write
 * leaves the earlier file as it was. Unpack writes the manifest last and tracks what it created in
 * MadeFiles, which removes it all again unless the whole run succeeds.
 */
#include "workflow/chunk_tools.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "image/chunk_id.h"
#include "image/file_length.h"
#include "workflow/backup_file.h"
#include "workflow/image_texts.h"

namespace torvel {

namespace {

namespace fs = std::filesystem;

// "0x%08X": a place in an image or a flash.
std::string FlashPlace(uint64_t at) {
  // 24 bytes hold "0x", up to 16 hex digits of a 64-bit value and the terminator. %08 pads to at
  // least eight digits: 0x1000 gives "0x00001000", while a value above 0xFFFFFFFF simply grows
  // longer.
  char text[24];
  std::snprintf(text, sizeof text, "0x%08" PRIX64, at);
  return text;
}

std::string Join(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

ChunkToolResult Problem(std::string text) {
  ChunkToolResult result;
  result.problem = std::move(text);
  return result;
}

// "chunk 2 (MAINCODE)": its index as in the payload files' names, and its name as a terminal shows it.
std::string ChunkLabel(size_t index, const std::string& name) {
  return "chunk " + std::to_string(index) + " (" + ShownText(name) + ")";
}

std::string Quoted(const std::string& text) { return "\"" + ShownText(text) + "\""; }

std::string ManifestProblemText(const std::string& path, const ManifestRead& read) {
  const ManifestProblem& p = read.problem;
  // The prefix for problems inside one chunk, e.g. "out/manifest.json: chunk 3: ". NotJson,
  // NumberTooLarge, NotAList and NoChunks concern the whole file and do not use it.
  const std::string where = path + ": chunk " + std::to_string(p.chunk) + ": ";
  const std::string key = "\"" + p.key + "\"";
  using Kind = ManifestProblem::Kind;
  switch (p.kind) {
    case Kind::None: break;
    case Kind::NotJson: return path + ": not JSON (the reading stopped at byte " + std::to_string(p.byte) + ")";
    case Kind::NumberTooLarge: return path + ": not JSON that can be read (a number in it is too large)";
    case Kind::NotAList: return path + ": not a list of chunks ([ { \"file\": ..., ... }, ... ])";
    case Kind::NoChunks: return path + ": the list holds no chunk";
    case Kind::NotAnObject: return where + "not an object ({ \"file\": ..., ... })";
    case Kind::MissingKey: return where + key + " is missing";
    case Kind::NotText: return where + key + " is not a text";
    case Kind::NotNumber:
      // "slot" is read as a 32-bit number and every other numeric key as a 64-bit one, so the
      // stated bound is 2^32-1 or 2^64-1.
      return where + key + " is not a whole number from 0 to " +
             (p.key == "slot" ? std::string("4294967295") : std::string("18446744073709551615"));
    case Kind::BadId: return where + "\"id\" " + Quoted(p.value) + " is not 0x and one to eight hexadecimal digits";
    case Kind::BadHeader:
      return where + "\"header\" is not 256 hexadecimal digits (the chunk's 128 header bytes)";
    case Kind::IdNotHeaders:
      return where + "\"id\" " + Quoted(p.value) + " is not the id in its \"header\", " + ChunkIdText(p.headerId);
    case Kind::FileNotPlain:
      return where + "\"file\" " + Quoted(p.value) +
             " is not the name of a file in the manifest's folder (no folder, no \"..\", no drive)";
  }
  // Kind::None breaks out of the switch and yields an empty text. PackImage calls this only after
  // Sound() has failed.
  return std::string();
}

std::string UnpackProblemText(const std::string& image, const UnpackProblem& p) {
  const std::string chunk = image + ": " + ChunkLabel(p.chunk, TextOf(p.header.name));
  switch (p.kind) {
    case UnpackProblem::Kind::None: break;
    case UnpackProblem::Kind::CannotRead: return image + ": the file can not be read";
    case UnpackProblem::Kind::NoPayload:
      return chunk + ": length " + std::to_string(p.header.length) +
             " is shorter than the header's own 112 bytes, so it has no payload";
    case UnpackProblem::Kind::PayloadPastEnd:
      return chunk + ": its payload (length " + std::to_string(p.header.length) +
             " - 112 bytes, no checksum) reaches past the end of the file";
  }
  return std::string();
}

std::string PackProblemText(const std::string& manifest, const std::vector<ManifestChunk>& chunks,
                            const PackProblem& p) {
  const ManifestChunk& c = chunks[p.chunk];
  const std::string chunk = manifest + ": " + ChunkLabel(p.chunk, c.name) + ": ";
  switch (p.kind) {
    case PackProblem::Kind::None: break;
    case PackProblem::Kind::SlotTooLarge:
      return chunk + "slot " + std::to_string(p.slot) + " is larger than 2 MiB (2097152 bytes)";
    case PackProblem::Kind::PayloadTooLarge:
      return chunk + "the payload " + c.file + " (" + std::to_string(p.payloadSize) +
             " bytes) does not fit its slot of " + std::to_string(p.slot) + " bytes beside the 128-byte header";
    case PackProblem::Kind::PastLargestFlash:
      return chunk + "with the payload " + c.file + " (" + std::to_string(p.payloadSize) +
             " bytes) the image reaches past the largest flash (" + std::to_string(kLargestFlashBytes) + " bytes)";
    case PackProblem::Kind::NotSound:
      // The walk here is of the image the manifest would produce, so the place is an address in
      // that assembled image, not in any payload file.
      return manifest + ": " + WalkProblemText(p.walk) + " (the chunk at " + FlashPlace(p.walk.problemAt) +
             " of the image it makes)";
  }
  return std::string();
}

// Folders from dir up to the first one that exists, innermost first: those that making dir would make.
std::vector<fs::path> MissingFolders(const std::string& dir) {
  std::vector<fs::path> missing;
  std::error_code ec;
  // With only "out" existing, dir "out/a/b" gives {"out/a/b", "out/a"}. symlink_status counts a
  // dangling link as existing, so the walk stops there. The loop ends on an empty parent (the top
  // of a relative path) or, below, on the root, whose parent is itself.
  for (fs::path p = fs::path(dir); !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  return missing;
}

// What unpack made, undone when a later step fails.
class MadeFiles {
 public:
  // Runs on every early return of UnpackImage once made. The error_code overloads keep the cleanup
  // from throwing. Files go first and folders innermost first, because a folder is removed only
  // once it is empty.
  ~MadeFiles() {
    if (kept_) return;
    std::error_code ec;
    for (const std::string& file : files_) fs::remove(file, ec);
    for (const fs::path& folder : folders_) fs::remove(folder, ec);  // only when empty
  }
  void Folders(std::vector<fs::path> folders) { folders_ = std::move(folders); }
  void File(const std::string& path) { files_.push_back(path); }
  void Keep() { kept_ = true; }

 private:
  std::vector<std::string> files_;
  std::vector<fs::path> folders_;
  bool kept_ = false;
};

// symlink_status makes a link count as existing even when what it points to is gone, so such a
// name is refused without --force like any other file.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::string WriteFailure(const std::string& path, ReplaceResult result) {
  return path + (result == ReplaceResult::CannotOpen
                     ? ": can not be written (no new file can be made beside it)"
                     : ": can not be written (a write, the flush to disk or the rename failed); it is as it was");
}

}  // namespace

ChunkToolResult UnpackImage(const std::string& image, const std::string& dir, bool force) {
  FileSource file(image);
  const WalkResult walk = WalkImage(file);
  if (!walk.sound) return Problem(UnsoundChainText(image, walk));
  const UnpackPlan plan = PlanUnpack(file, walk);
  if (plan.problem.kind != UnpackProblem::Kind::None) return Problem(UnpackProblemText(image, plan.problem));

  std::error_code ec;
  // A name that exists but is not a folder is refused before anything is written. is_directory
  // follows links, so a link to a folder is taken as a folder.
  if (Exists(dir) && !fs::is_directory(dir, ec)) return Problem(dir + ": not a folder");
  const std::string manifestPath = Join(dir, kManifestName);
  if (!force) {
    // A folder unpacked before, or a user's own file of the same name, is written over only when asked.
    if (Exists(manifestPath))
      return Problem(manifestPath + " exists: unpack takes a folder without one, or writes over it with --force");
    // Every payload name is checked as well, so without --force the run fails before the first
    // file is written rather than midway.
    for (const PayloadPiece& piece : plan.pieces) {
      const std::string path = Join(dir, piece.chunk.file);
      if (Exists(path)) return Problem(path + " exists: unpack writes over it only with --force");
    }
  }

  ChunkToolResult result;
  MadeFiles made;
  // Recorded before create_directories, while the folders are still missing. Once they are made,
  // none of them would be found missing.
  made.Folders(MissingFolders(dir));
  // create_directories returns false both when dir already exists and on failure, so only a set ec
  // counts as failure.
  if (!fs::create_directories(dir, ec) && ec) return Problem(dir + ": the folder can not be made");
  std::vector<ManifestChunk> chunks;
  for (const PayloadPiece& piece : plan.pieces) {
    const std::string path = Join(dir, piece.chunk.file);
    std::vector<uint8_t> payload(static_cast<size_t>(piece.payloadSize));
    if (!file.Read(piece.payloadAt, payload.data(), payload.size()))
      return Problem(image + ": the file can not be read");
    // Only files that did not exist are recorded. A failure under --force therefore removes the
    // new files but leaves overwritten ones holding their new payload.
    const bool existed = Exists(path);
    const ReplaceResult written = ReplaceFileWith(path, payload.data(), payload.size());
    if (written != ReplaceResult::Done) return Problem(WriteFailure(path, written));
    if (!existed) made.File(path);
    chunks.push_back(piece.chunk);
    result.files.push_back(path);
  }
  // The manifest goes last, so a folder holding it has every payload it lists. If writing it
  // fails, the payloads already created are removed along with the folders made.
  result.manifest = ManifestDocument(chunks);
  const std::string text = JsonText(result.manifest) + "\n";
  const ReplaceResult written =
      ReplaceFileWith(manifestPath, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (written != ReplaceResult::Done) return Problem(WriteFailure(manifestPath, written));
  result.files.push_back(manifestPath);
  // From here on the destructor leaves every file and folder in place.
  made.Keep();
  result.done = true;
  return result;
}

ChunkToolResult PackImage(const std::string& dir, const std::string& image) {
  const std::string manifestPath = Join(dir, kManifestName);
  std::vector<uint8_t> text;
  if (!ReadRegularFile(manifestPath, text))
    return Problem(manifestPath + ": not a file that can be read (unpack writes one)");
  const ManifestRead read = ReadManifest(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  if (!read.Sound()) return Problem(ManifestProblemText(manifestPath, read));
  const std::vector<ManifestChunk>& chunks = read.chunks;

  // Each payload's size is checked before it is read: no file is read larger than its chunk can be.
  std::vector<std::vector<uint8_t>> payloads(chunks.size());
  // The place of chunk i in the image being built. NextPlace advances it from chunk i's place and
  // its payload size.
  uint64_t place = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const std::string path = Join(dir, chunks[i].file);
    const std::string unreadable = path + " (" + ChunkLabel(i, chunks[i].name) + "): not a file that can be read";
    uint64_t size = 0;
    if (!OpenFileLength(path, size)) return Problem(unreadable);
    // FitPayload judges from the file's length alone, so a payload too large for its slot, or
    // reaching past the largest flash, is refused before its bytes are read.
    const PackProblem fits = FitPayload(chunks, i, place, size);
    if (fits.kind != PackProblem::Kind::None) return Problem(PackProblemText(manifestPath, chunks, fits));
    if (!ReadRegularFile(path, payloads[i])) return Problem(unreadable);
    // The length was taken before the read, so a different byte count means the file changed in
    // between, and the place computed from that length would no longer hold.
    if (payloads[i].size() != size) return Problem(path + ": the file changed while it was read");
    place = NextPlace(chunks, i, place, size);
  }
  const PackedImage packed = AssemblePack(chunks, payloads);
  if (packed.problem.kind != PackProblem::Kind::None) return Problem(PackProblemText(manifestPath, chunks, packed.problem));

  // Checked only after the image is assembled, so a bad manifest or payload is reported first.
  if (!TargetWritable(image)) return Problem(image + ": not a file that can be written (a folder, a FIFO or a device?)");
  const ReplaceResult written = ReplaceFileWith(image, packed.bytes.data(), packed.bytes.size());
  if (written != ReplaceResult::Done) return Problem(WriteFailure(image, written));

  std::vector<ManifestChunk> built;
  // The returned manifest is rebuilt from the packed bytes. Each header is copied from its chunk's
  // place in the assembled image, so it reports the headers as written. Walk chunk i is paired
  // with manifest chunk i for its file name.
  for (size_t i = 0; i < packed.walk.chunks.size(); ++i) {
    const uint32_t at = packed.walk.chunks[i].position;
    RawHeader header;
    std::copy_n(packed.bytes.begin() + at, header.size(), header.begin());
    built.push_back(ManifestChunkOf(chunks[i].file, at, header));
  }
  ChunkToolResult result;
  result.done = true;
  result.manifest = ManifestDocument(built);
  result.files.push_back(image);
  return result;
}

// Both chains must be sound before any bytes are compared. A's problem is reported first and ends
// the call.
DiffResult DiffImages(const std::string& a, const std::string& b) {
  DiffResult result;
  FileSource fileA(a);
  FileSource fileB(b);
  const WalkResult walkA = WalkImage(fileA);
  if (!walkA.sound) {
    result.problem = UnsoundChainText(a, walkA);
    return result;
  }
  const WalkResult walkB = WalkImage(fileB);
  if (!walkB.sound) {
    result.problem = UnsoundChainText(b, walkB);
    return result;
  }
  if (!CompareChains(fileA, walkA, fileB, walkB, result.comparisons)) {
    // CompareChains returns false on a read error. Broke tells whether fileA's read failed;
    // otherwise the failure is put on B.
    result.problem = (fileA.Broke() ? a : b) + ": the file can not be read";
    return result;
  }
  result.sound = true;
  return result;
}

std::string ChunkDiffText(const ChunkDiff& comparison) {
  const std::string name = ShownText(comparison.header.name) + ": ";
  switch (comparison.result) {
    case ChunkDiff::Result::Same: return name + "same";
    // The address is the one CompareChains stored, written in FlashPlace's 0x%08X form.
    case ChunkDiff::Result::Differs: return name + "differs at " + FlashPlace(comparison.address);
    case ChunkDiff::Result::OnlyInA: return name + "only in A";
    case ChunkDiff::Result::OnlyInB: return name + "only in B";
  }
  // A value outside the four results gives the name alone.
  return name;
}

}  // namespace torvel
