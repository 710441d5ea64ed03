// Calls into a library loaded by name, through a table of its entry points, and the process-wide
// count of a database library's initialisations.
//
// UtlLibCallMapper is a base class: a deriving class names the library and the largest index it
// uses, loads it, and looks its entry points up into the slots it chooses; its calls then go
// through the table. The library is loaded with the name as given: a path names exactly that
// file, a bare name goes through the system's library search (the deriving class decides which
// it can trust). Loading runs the library's initialisers. The base class never unloads the
// library (library() gives the deriving class the handle to release); its destructor frees the
// table.
//
// A mapper has no lock: one thread sets it up before its table is used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"
#include "memory/ram.h"

class DRVUTIL_API UtlLibCallMapper {
 public:
  // The largest maximum index a table may have.
  static constexpr std::uint32_t kMaxIndexLimit = 0xFFFF;
  static constexpr std::size_t kNameSize = 256;

  UtlLibCallMapper() = default;
  UtlLibCallMapper(const UtlLibCallMapper&) = delete;
  UtlLibCallMapper& operator=(const UtlLibCallMapper&) = delete;
  // Frees the table; the library stays loaded.
  ~UtlLibCallMapper();

  // Sets the largest index. NxFailure once the library is loaded, or above kMaxIndexLimit.
  NxStatus setMaxDLLEntries(std::uint32_t maximum);
  // Copies the library's name. NxFailure once the library is loaded, for a null name, or for a
  // name of 256 bytes or more (the name stays as it was).
  NxStatus setDLLName(const char* name);
  // Loads the library by its name as given and makes a table of maximum + 1 empty slots.
  // NxFailure when it is loaded already, when it cannot be loaded (message 30040 with the name
  // is posted), or when no memory is left for the table (memory error; the library is released
  // again, so initialize may be called again).
  NxStatus initialize();
  // Looks the exported function up and stores it at `index`. NxFailure, storing nothing, when
  // the library is not loaded, the index is above the maximum or the name is not exported (or is
  // null); nothing is posted.
  NxStatus setDLLEntryPoint(const char* procName, std::uint32_t index);
  // The address at `index` (an index equal to the maximum is valid); null when the library is
  // not loaded, the index is above the maximum or the slot was never set.
  void* getDLLEntryPoint(std::uint32_t index) const;

  std::uint32_t maxDLLEntries() const { return m_maximum; }
  const char* dllName() const { return m_name; }
  void* library() const { return m_library; }

 protected:
  void** m_table = nullptr;
  std::uint32_t m_maximum = 0;
  void* m_library = nullptr;
  char m_name[kNameSize] = {};
};

// Counts, process-wide, the initialisations of a database library (per-task slot
// PTD_LIB_INIT_COUNT, under the library's static lock for it), so that only the first
// initialisation and the last termination do the real work.
// initialising non-zero: the count goes up by one and the count before the call is returned
// (0 for the first initialisation). 0: the count goes down by one and the count after the call
// is returned (0 for the last termination). A termination without an open initialisation
// changes nothing and returns 0xFFFF, so the caller does no termination work twice; at 32767
// open initialisations the count stays and 32767 is returned.
DRVUTIL_API std::uint16_t countDBLibInits(std::uint16_t initialising);
