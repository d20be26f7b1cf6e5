#pragma once
// The words for what the image layer finds: why a chain is not sound, and what becomes of a file chosen for
// a chunk. Every front end shows these same texts.
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "image/chunk_file.h"
#include "image/image_failure.h"
#include "image/image_walk.h"

namespace torvel {

// Why the walk stopped, in plain words ("checksum 0x1234 does not match the header's 0x5678"); empty when
// the chain is sound.
std::string WalkProblemText(const WalkResult& walk);

// "IMAGE: the chunk chain is not sound at 0x00000200: " and the walk's problem; "IMAGE is empty." for an empty
// image.
std::string UnsoundChainText(const std::string& image, const WalkResult& walk);

// After an unsound image was refused: "Nothing was sent: IMAGE is not a sound image. --force sends it as it is."
std::string NothingSentText(const std::string& image);

// The boxes a decision brings, in order: the boot-loader versions whenever they were compared (a notice), then
// the refusal's reason.
std::vector<Message> ChunkFileMessages(const ChunkFileDecision& decision);

// The wizard box for a file or encoder failure met while an image was read or prepared (caption "Error").
Message ImageFailureBox(const ImageFailure& failure);

// True when nothing failed; else shows failure's box and is false.
bool ImageReady(Frontend& ui, const ImageFailure& failure);

}  // namespace torvel
