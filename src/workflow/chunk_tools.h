#pragma once
// The chunk tools' files. unpack writes an image's (or a backup's) payload files and its manifest into a
// folder, pack builds an image from such a folder, diff compares two images or backups. A problem comes back
// in the words every front end shows, and nothing is written after one: unpack checks everything before its
// first file, and removes what it made when a write fails; pack writes its image by the backup's rules.
#include <string>
#include <vector>

#include "image/chunk_manifest.h"
#include "image/chunk_tools.h"

namespace torvel {

struct ChunkToolResult {
  bool done = false;
  std::string problem;             // when not done
  ManifestJson manifest;           // when done: the manifest of the chunks written
  std::vector<std::string> files;  // when done: the files written, in order
};

// force: write into a folder that already holds a manifest or a payload file of the same name.
ChunkToolResult UnpackImage(const std::string& image, const std::string& dir, bool force);

ChunkToolResult PackImage(const std::string& dir, const std::string& image);

struct DiffResult {
  bool sound = false;      // both chains sound and read
  std::string problem;     // when not
  std::vector<ChunkDiff> comparisons;
};

DiffResult DiffImages(const std::string& a, const std::string& b);

// "NAME: same", "NAME: differs at 0xADDRESS", "NAME: only in A", "NAME: only in B".
std::string ChunkDiffText(const ChunkDiff& comparison);

}  // namespace torvel
