#pragma once
// Reading the flash back inside a download: a copy saved before anything is written, and the check of what a
// burn wrote. Both use the backup's dump form for the session's transfer format. Internal to the roads.
#include <string>

#include "frontend/frontend.h"
#include "image/flash_compare.h"
#include "workflow/session.h"

namespace torvel {

// The failure texts these steps leave as the download's status.
constexpr char kFlashNotCopiedText[] = "Nothing was written: the flash could not be copied first.";
constexpr char kDumpFailedText[] = "Failed to dump.";
constexpr char kBurntNotVerifiedText[] = "The new firmware was burnt, but reading it back failed: it is not verified.";
// A read-back that matched.
constexpr char kVerifiedText[] = "Verified.";

// Reads the whole flash into flash (the announced length). False after the dump's own messages, or a stop.
bool ReadWholeFlash(Session& session, Frontend& ui, std::vector<uint8_t>& flash);

// Reads the whole flash and puts it into path by the backup's rules (complete, or the file as it was); says
// where on success (a notice). False after the reason has been shown.
bool SaveFlashCopy(Session& session, Frontend& ui, const std::string& path);

// Reads the flash back and compares it with what the burn was given. Empty on a match, else the download's
// status: the mismatch line, or (after the failure status "Failed to dump.") that the burnt firmware is not
// verified.
std::string VerifyFlash(Session& session, Frontend& ui, const FlashExpectation& expected);

}  // namespace torvel
