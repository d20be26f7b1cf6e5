#pragma once
// The JSON documents of --json: what info, inspect, ports and diff print as text, as one document each for scripts.
// Identifiers and checksums are hexadecimal strings as the text shows them ("0x04FB0100", "NCRC"); places,
// lengths and sizes are numbers of bytes.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "image/chunk_manifest.h"
#include "image/chunk_tools.h"
#include "image/image_walk.h"
#include "link/port_info.h"
#include "protocol/info_reply.h"
#include "protocol/receiver_info.h"

namespace torvel::cli {

// Keys stay in the order written, so that a document reads as the text does.
using Json = ManifestJson;

// info: the protocol marker and version, the flash size and type code, and the receiver's chunk table, each
// chunk at the place the chain of slots before it gives.
Json ReceiverDocument(const InfoWord& version, const ReceiverInfo& receiver);

// inspect: the file, the walk's verdict, the chunks that passed, and where and why the walk stopped.
Json WalkDocument(const std::string& path, const WalkResult& walk);

// diff: one object per chunk, in the order of its lines: id, name, the result ("same", "differs", "only in A",
// "only in B") and, where it differs, the address (an offset in A).
Json DiffDocument(const std::vector<ChunkDiff>& comparisons);

// ports: the serial devices found, each with what is known of it; USB ids as four lower-case hex digits
// ("0403"), null for what is not known.
Json PortsDocument(const std::vector<PortInfo>& ports);
// One port of that document, for any record that names the port a receiver was on.
Json PortObject(const PortInfo& port);

// The document as printed: indented, and with any byte that is not UTF-8 (a header text is raw bytes)
// replaced rather than refused.
std::string DocumentText(const Json& document);

}  // namespace torvel::cli
