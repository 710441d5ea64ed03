// A connection attribute remembered from SQLSetConnectAttr, to be applied again on every
// connect of the same connection.
#pragma once

#include <sql.h>

#include <cstdint>

#include "base_export.h"
#include "containers/nxobject.h"

class DRVBASE_API BaseBufferedAttr : public NxObject {
 public:
  // Bit of m_flags: m_value is a text copy owned by this object.
  static constexpr std::uint32_t OwnsText = 0x1;

  // Takes ownership of the value when `flags` has OwnsText (a ramAlloc copy).
  BaseBufferedAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length, std::uint32_t flags)
      : m_attribute(attribute), m_value(value), m_length(length), m_flags(flags) {}
  BaseBufferedAttr(const BaseBufferedAttr&) = delete;
  BaseBufferedAttr& operator=(const BaseBufferedAttr&) = delete;
  // Frees an owned text.
  ~BaseBufferedAttr() override;

  SQLINTEGER m_attribute;
  SQLPOINTER m_value;  // an integer or a pointer, pointer-sized
  SQLINTEGER m_length;
  std::uint32_t m_flags;
};
