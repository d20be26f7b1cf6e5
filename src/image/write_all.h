#pragma once
// Every byte to an open file: the loop that goes on after short writes (and, on POSIX, interrupted calls),
// written once for the whole image's temporaries and the backup's target.
#include <cstddef>
#include <cstdint>

namespace torvel {

#ifdef _WIN32
using NativeFile = void*;  // a HANDLE
#else
using NativeFile = int;  // a file descriptor
#endif

// False when a write fails or writes nothing; the file then holds some of the bytes.
bool WriteAll(NativeFile file, const uint8_t* data, size_t n);

}  // namespace torvel
