// One Oracle large object (CLOB, BLOB or BFILE) as the client holds it: its locator, the opaque
// 86-byte value that the server hands out in a column or out-bind and takes back as a bind
// value. Everything done with the contents goes through the dbms_lob calls of TTCStatement
// (ttc_statement.h: lobRead, lobWrite, lobGetLength and the BFILE calls).
//
// A TTCLob is the element of a bind or define of type 112 to 114. As a define target it must
// hold a locator (the empty one is enough): the fetched locator is copied into it, and nothing
// is copied when it has none. No lock: it is used with its statement, by one thread at a time.
#pragma once

#include <cstdint>
#include <cstring>

#include "containers/nxobject.h"
#include "ttc_error.h"
#include "ttc_status.h"

class TTCStatement;

class TTCLob : public NxObject {
 public:
  // The size of every locator.
  static constexpr std::uint32_t LOCATOR_SIZE = 86;
  // The attribute of setAttribute that makes the locator the empty one.
  static constexpr std::uint16_t ATTR_EMPTY_LOCATOR = 45;

  // `owner` is the statement errors are pushed through (may be null). No locator, type 0.
  explicit TTCLob(TTCStatement* owner) : m_owner(owner) {}
  TTCLob(const TTCLob&) = delete;
  TTCLob& operator=(const TTCLob&) = delete;
  // Frees the locator.
  ~TTCLob() override;

  // ATTR_EMPTY_LOCATOR replaces the locator by the empty locator (00 54 00 00 00 18 and 80 zero
  // bytes); `value` and `length` are not used. Another attribute: -10 "Invalid Attribute Type",
  // result -1. No memory: -999 pushed, result -1.
  TTCStatus setAttribute(const void* value, std::uint32_t length, std::uint16_t attribute);

  // Pushes through the owner statement; without one, returns the shared record of message 10698.
  TTCError* addError(TTCStatus nativeCode);

  // The locator (LOCATOR_SIZE bytes), or null before one was set.
  std::uint8_t* locator() const { return m_locator; }
  std::uint32_t locatorSize() const { return m_locatorSize; }
  // 0, or the external type the object was last bound or defined as (112, 113, 114).
  std::uint8_t type() const { return m_type; }
  void setType(std::uint8_t type) { m_type = type; }
  TTCStatement* owner() const { return m_owner; }

  // The length a read learned, kept with the locator it was read through: a later read of the
  // same locator knows where the object ends. A write through it forgets it, and so does every
  // locator a reply puts here.
  void keepLength(std::uint32_t length) {
    if (m_locator == nullptr) return;
    std::memcpy(m_lengthLocator, m_locator, LOCATOR_SIZE);
    m_keptLength = length;
    m_lengthKept = true;
  }
  bool keptLength(std::uint32_t* length) const {
    if (!m_lengthKept || m_locator == nullptr ||
        std::memcmp(m_lengthLocator, m_locator, LOCATOR_SIZE) != 0) {
      return false;
    }
    *length = m_keptLength;
    return true;
  }
  void forgetLength() { m_lengthKept = false; }

 private:
  TTCStatement* m_owner;
  std::uint8_t* m_locator = nullptr;
  std::uint32_t m_locatorSize = LOCATOR_SIZE;
  std::uint8_t m_type = 0;
  bool m_lengthKept = false;
  std::uint32_t m_keptLength = 0;
  std::uint8_t m_lengthLocator[LOCATOR_SIZE] = {};
};
