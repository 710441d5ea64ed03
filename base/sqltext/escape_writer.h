// What a driver's expandNativeEscape hook writes with: the clause's writer, and scalar functions
// described as steps (literal text, or an argument copied with the framework's flags).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "connection/baseconn.h"
#include "sqltext/odbcesc.h"
#include "text/nxstring.h"

// One step of a scalar function's native text: literal text, or an argument copied with the
// framework's flags (EscapeArg).
struct EscapeStep {
  enum Kind { Text, Argument } kind;
  const char* text;
  std::uint16_t argument;
  std::uint16_t flags;
};

namespace EscapeSteps {
constexpr EscapeStep text(const char* t) { return {EscapeStep::Text, t, 0, 0}; }
constexpr EscapeStep arg(std::uint16_t n, std::uint16_t flags) {
  return {EscapeStep::Argument, nullptr, n, flags};
}
// No argument, only the check that the clause is its (empty) argument list, which is dropped.
constexpr EscapeStep noArguments() { return arg(0, EscapeArg::NoArgument | EscapeArg::Last); }
}  // namespace EscapeSteps

// One expansion: the writer, the clause length left and the connection's argument copying.
class EscapeWriter {
 public:
  EscapeWriter(BaseConnection* connection, NxReplaceString* writer, std::size_t length)
      : m_connection(connection), m_writer(writer), m_length(length) {}

  NxStatus write(const char* bytes, std::size_t n) {
    return m_writer->concat(bytes, static_cast<std::uint32_t>(n));
  }
  NxStatus write(const char* text) { return write(text, std::strlen(text)); }
  // Appends n bytes enclosed in apostrophes, inner apostrophes doubled.
  NxStatus writeQuoted(const char* bytes, std::size_t n) {
    return m_writer->addQuotedBytes(bytes, static_cast<std::uint32_t>(n), '\'');
  }
  // Writes the next n bytes of the clause unchanged, or drops them (n at most length()).
  void pass(std::size_t n) {
    m_writer->passThrough(static_cast<std::uint32_t>(n));
    m_length -= n;
  }
  void skip(std::size_t n) {
    m_writer->skip(static_cast<std::uint32_t>(n));
    m_length -= n;
  }
  // Writes the clause text unchanged and consumes it.
  NxStatus passRest() {
    pass(clauseBytes());
    return NxSuccess;
  }
  void consumeRest() { skip(clauseBytes()); }
  // Copies argument `argument` with `flags` (BaseConnection::copyEscapeArgument).
  NxStatus copyArgument(std::uint16_t argument, std::uint16_t flags) {
    return m_connection->copyEscapeArgument(m_writer, &m_length, argument, flags);
  }
  NxStatus run(std::span<const EscapeStep> steps) {
    for (const EscapeStep& step : steps) {
      const NxStatus status = step.kind == EscapeStep::Text
                                  ? write(step.text)
                                  : copyArgument(step.argument, step.flags);
      if (status != NxSuccess) return NxFailure;
    }
    return NxSuccess;
  }
  const char* clause() const { return m_writer->text(); }
  std::size_t length() const { return clauseBytes(); }

 private:
  // The clause bytes still unread (never more than the writer holds).
  std::uint32_t clauseBytes() const {
    return static_cast<std::uint32_t>(m_length < m_writer->length() ? m_length
                                                                    : m_writer->length());
  }

  BaseConnection* m_connection;
  NxReplaceString* m_writer;
  std::size_t m_length;
};
