// The temporary file behind the temporary-file store and the record sort.
//
// A file is made with a unique name in the temporary directory ($TMPDIR, else /tmp), readable
// and writable by its owner only, and its name is removed at once: the data lives only as long
// as the handle, so nothing is left behind when the owner forgets it or the process dies, and
// no other process can open it by name. Offsets are 64-bit. Failures post the file layer's
// message (bosfile.h) and return NxFailure.
//
// Internal to the utility library, except for the test seam.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"
#include "memory/ram.h"

// Makes the file; *handle receives its handle (0 on failure).
NxStatus tmpDiskCreate(std::int32_t* handle);
// Writes n bytes at the offset.
NxStatus tmpDiskWrite(std::int32_t handle, std::uint64_t offset, const void* data, std::uint32_t n);
// Reads exactly n bytes at the offset; a file that ends early is an input/output error (30041).
NxStatus tmpDiskRead(std::int32_t handle, std::uint64_t offset, void* into, std::uint32_t n);
// Closes the file (it is gone with its handle) and sets *handle to 0; 0 does nothing.
void tmpDiskClose(std::int32_t* handle);

// Fault injection for tests: the n-th creation, read or write of the calling thread from now
// on (counting from 1) fails once with message 30041 (1501 for a creation), as a failing disk
// would; n = 0 disarms. Builds without DRV_TEST_HOOKS never fail.
DRVUTIL_API void tmpTestFailFileNth(std::uint32_t n);
