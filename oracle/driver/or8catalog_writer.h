// The writer the dictionary query texts are built with: appends pieces to a growable string
// and remembers the first failure, so that a query is written as one sequence of pieces and
// its status asked once at the end.
#pragma once

#include <cstdint>

#include "errors/err.h"
#include "text/nxstring.h"
#include "or8catalog_text.h"

class Or8QueryWriter {
 public:
  explicit Or8QueryWriter(NxString* out) : m_out(out) {}

  // Text of the driver's own, as it stands.
  Or8QueryWriter& operator<<(const char* piece) {
    if (m_status == NxSuccess && piece != nullptr) m_status = m_out->concat(piece);
    return *this;
  }
  // A value of the application's: in apostrophes, inner apostrophes doubled.
  void literal(const char* value) {
    if (m_status == NxSuccess) m_status = or8AppendLiteral(m_out, value);
  }
  void literal(const char* value, std::uint32_t length) {
    if (m_status == NxSuccess) m_status = or8AppendLiteral(m_out, value, length);
  }
  // "escape'\'" after a LIKE pattern.
  void escape() {
    if (m_status == NxSuccess) m_status = appendLikeEscape(m_out);
  }
  // A schema as a literal, or "USER " (the current schema) when none was given.
  void ownerOrUser(const char* schema) {
    if (schema == nullptr) {
      *this << "USER ";
    } else {
      literal(schema);
    }
  }
  // The family of dictionary views the connection reads.
  static const char* views(const Or8CatalogContext& context) { return context.dba ? "dba" : "all"; }

  // The status of a piece appended by another writer function, called only while every piece
  // so far was appended.
  template <class Append>
  void append(Append piece) {
    if (m_status == NxSuccess) m_status = piece();
  }

  NxStatus status() const { return m_status; }

 private:
  NxString* m_out;
  NxStatus m_status = NxSuccess;
};
