/*
 * Loads a library by name, keeps the addresses of its exports in an array reached by number, and
 * separately counts initialisations in a shared slot. The name and the largest index come first,
 * since both are refused once m_library is set. initialize then loads the library and allocates
 * the array, after which slots can be filled and read.
 */
#include "extras/utllibcall.h"

#include <cstdint>
#include <cstring>

#include "platform/boserror.h"
#include "platform/boslib.h"
#include "errors/err.h"
#include "threads/mds.h"
#include "threads/nxcriticalsection.h"

UtlLibCallMapper::~UtlLibCallMapper() { ramFree(m_table); }

NxStatus UtlLibCallMapper::setMaxDLLEntries(std::uint32_t maximum) {
  if (m_library != nullptr || maximum > kMaxIndexLimit) return NxFailure;
  m_maximum = maximum;
  return NxSuccess;
}

NxStatus UtlLibCallMapper::setDLLName(const char* name) {
  if (m_library != nullptr || name == nullptr) return NxFailure;
  const std::size_t n = std::strlen(name);
  if (n >= kNameSize) return NxFailure;
  std::memcpy(m_name, name, n + 1);
  return NxSuccess;
}

NxStatus UtlLibCallMapper::initialize() {
  if (m_library != nullptr) return NxFailure;
  m_library = bosLoadLibrary(m_name, 0);
  if (m_library == nullptr) {
    errPostMessage(BOS_MSG_OPEN_FAILED) << m_name;
    return NxFailure;
  }
  ramFree(m_table);
  // The extra slot makes the maximum itself a valid index: with 3, slots 0 to 3 exist. Zero
  // filling lets a slot that was never set read as null.
  m_table = static_cast<void**>(ramAllocZ((std::size_t{m_maximum} + 1) * sizeof(void*)));
  if (m_table == nullptr) {
    // Loaded without a table: a later initialize tries again.
    void* library = m_library;
    m_library = nullptr;
    bosFreeLibrary(library);
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus UtlLibCallMapper::setDLLEntryPoint(const char* procName, std::uint32_t index) {
  if (m_library == nullptr || m_table == nullptr || index > m_maximum || procName == nullptr)
    return NxFailure;
  void* address = bosGetProcAddress(m_library, procName);
  if (address == nullptr) return NxFailure;
  m_table[index] = address;
  return NxSuccess;
}

void* UtlLibCallMapper::getDLLEntryPoint(std::uint32_t index) const {
  if (m_library == nullptr || m_table == nullptr || index > m_maximum) return nullptr;
  return m_table[index];
}

std::uint16_t countDBLibInits(std::uint16_t initialising) {
  // Held until return, so reading, changing and storing the count form one step.
  NxLockGuard guard(nxLibInitCountLock());
  void** slot = mdsGetPerTaskDataAddress(PTD_LIB_INIT_COUNT);
  // The slot's pointer value is the count itself, not an address. Starting from 0, two
  // initialising calls return 0 and 1, and the two terminations after them 1 and 0.
  auto count = static_cast<std::int16_t>(reinterpret_cast<std::intptr_t>(*slot));
  std::uint16_t result;
  if (initialising != 0) {
    result = static_cast<std::uint16_t>(count);
    if (count < INT16_MAX) ++count;
  } else {
    if (count <= 0) return 0xFFFF;
    --count;
    result = static_cast<std::uint16_t>(count);
  }
  *slot = reinterpret_cast<void*>(static_cast<std::intptr_t>(count));
  return result;
}
