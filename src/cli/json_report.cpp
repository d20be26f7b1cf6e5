/*
 * Builds the JSON documents for info, inspect, diff and ports from the receiver's chunk table, an
 * image walk, chunk comparisons and the list of ports. ChunkObject gives one chunk header the same
 * shape in the receiver's table and in a walk, with ids and checksums as 0x-prefixed eight-digit
 * hex text. Each builder returns a Json value, and DocumentText turns a document into its printed
 * text through JsonText.
 */
#include "cli/json_report.h"

#include <cstdio>

#include "workflow/image_texts.h"

namespace torvel::cli {

namespace {

std::string Hex32(uint32_t value) {
  char text[16];
  // Upper-case, zero-padded to eight digits: 0x1F becomes "0x0000001F"; 16 bytes hold these 10
  // characters and the terminator.
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// A header that HasNoCrc accepts shows "NCRC" in place of its crc field.
std::string ChecksumText(const ChunkHeader& h) { return HasNoCrc(h) ? "NCRC" : Hex32(h.crc); }

Json ChunkObject(uint64_t place, const ChunkHeader& h) {
  return {{"place", place},
          {"id", Hex32(h.id)},
          {"name", TextOf(h.name)},
          {"version", TextOf(h.version)},
          {"length", h.length},
          {"slot", SlotSize(h)},
          {"checksum", ChecksumText(h)}};
}

const char* ResultName(ChunkDiff::Result result) {
  switch (result) {
    case ChunkDiff::Result::Same: return "same";
    case ChunkDiff::Result::Differs: return "differs";
    case ChunkDiff::Result::OnlyInA: return "only in A";
    case ChunkDiff::Result::OnlyInB: return "only in B";
  }
  // An empty name, only for a value outside the enumerators.
  return "";
}

}  // namespace

Json ReceiverDocument(const InfoWord& version, const ReceiverInfo& receiver) {
  Json protocol = {{"marker", version.marker}};
  // A marker of 0 leaves the version null; otherwise it is "major.minor", so major 1 and minor 2
  // give "1.2".
  protocol["version"] = version.marker ? Json(std::to_string(version.major) + "." +
                                                        std::to_string(version.minor))
                                       : Json(nullptr);
  Json chunks = Json::array();
  // Slots follow each other from the start of the flash; 64-bit so that a table of absurd offsets cannot wrap.
  uint64_t place = 0;
  for (size_t i = 0; i < receiver.chunks.size(); ++i) {
    Json chunk = {{"index", i}};
    // "index" is written first, and the chunk's own keys are merged in after it.
    chunk.update(ChunkObject(place, receiver.chunks[i]));
    // Each place is the sum of the slot sizes before it: slots of 0x10000 and 0x20000 put chunk 2
    // at 0x30000 (196608).
    place += SlotSize(receiver.chunks[i]);
    chunks.push_back(std::move(chunk));
  }
  return {{"protocol", protocol},
          {"flash", {{"size", receiver.flashSize}, {"type", receiver.flashType}}},
          {"chunks", chunks}};
}

Json WalkDocument(const std::string& path, const WalkResult& walk) {
  Json chunks = Json::array();
  for (const WalkedChunk& c : walk.chunks) {
    Json chunk = ChunkObject(c.position, c.header);
    // Tells, per chunk, whether its checksum was actually checked during the walk.
    chunk["checked"] = c.crcChecked;
    chunks.push_back(std::move(chunk));
  }
  Json document = {{"file", path}, {"sound", walk.sound}, {"chunks", chunks}};
  // "problem" appears only for a walk that is not sound; "place" is where the walk stopped.
  if (!walk.sound) document["problem"] = {{"place", walk.problemAt}, {"reason", WalkProblemText(walk)}};
  return document;
}

Json DiffDocument(const std::vector<ChunkDiff>& comparisons) {
  Json document = Json::array();
  for (const ChunkDiff& c : comparisons) {
    Json chunk = {{"id", Hex32(c.header.id)}, {"name", TextOf(c.header.name)}, {"result", ResultName(c.result)}};
    // The address appears only for "differs"; the other results have none.
    if (c.result == ChunkDiff::Result::Differs) chunk["address"] = c.address;
    document.push_back(std::move(chunk));
  }
  return document;
}

Json PortObject(const PortInfo& port) {
  // What is not known is null, never an empty text: a script tells "no serial number" from an empty one.
  const auto text = [](const std::string& value) { return value.empty() ? Json() : Json(value); };
  const auto id = [](const std::optional<uint16_t>& value) {
    if (!value) return Json();
    char hex[8];
    // Lower-case and zero-padded to four digits: 0x403 becomes "0403".
    std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(*value));
    return Json(hex);
  };
  return {{"device", port.device},
          {"by_id", text(port.byId)},
          {"vid", id(port.vid)},
          {"pid", id(port.pid)},
          {"serial", text(port.serial)},
          {"manufacturer", text(port.manufacturer)},
          {"product", text(port.product)},
          {"description", text(port.description)}};
}

Json PortsDocument(const std::vector<PortInfo>& ports) {
  Json list = Json::array();
  for (const PortInfo& port : ports) list.push_back(PortObject(port));
  return {{"ports", list}};
}

std::string DocumentText(const Json& document) { return JsonText(document); }

}  // namespace torvel::cli
