#pragma once
// The JSON documents of --json: what info, inspect and ports print as text, as one document each for scripts.
// Identifiers and checksums are hexadecimal strings as the text shows them ("0x04FB0100", "NCRC"); places,
// lengths and sizes are numbers of bytes.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "image/image_walk.h"
#include "link/port_info.h"
#include "protocol/info_reply.h"
#include "protocol/receiver_info.h"

namespace torvel::cli {

// Keys stay in the order written, so that a document reads as the text does.
using Json = nlohmann::ordered_json;

// info: the protocol marker and version, the flash size and type code, and the receiver's chunk table, each
// chunk at the place the chain of slots before it gives.
Json ReceiverDocument(const InfoWord& version, const ReceiverInfo& receiver);

// inspect: the file, the walk's verdict, the chunks that passed, and where and why the walk stopped.
Json WalkDocument(const std::string& path, const WalkResult& walk);

// ports: the serial devices found, each with what is known of it; USB ids as four lower-case hex digits
// ("0403"), null for what is not known.
Json PortsDocument(const std::vector<PortInfo>& ports);
// One port of that document, for any record that names the port a receiver was on.
Json PortObject(const PortInfo& port);

// The document as printed: indented, and with any byte that is not UTF-8 (a header text is raw bytes)
// replaced rather than refused.
std::string DocumentText(const Json& document);

}  // namespace torvel::cli
