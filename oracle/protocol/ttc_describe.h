// The described select list of a statement's cursor, and the describe calls that fill it: call
// 98 for servers of release 8.0 and later, call 43 for older ones.
//
// A statement keeps one TTCColumnList (its columns, their count and the described mark) and
// hands each describe the session, its own buffer pair and its cursor in a TTCDescribeTarget.
// Every failure has been pushed on the session's error stack (through the owner) before it is
// returned. No lock: the statement is used by one thread at a time.
#pragma once

#include <cstdint>

#include "containers/nxarray.h"
#include "ttc_desc.h"
#include "ttc_server.h"

// What one describe works on.
struct TTCDescribeTarget {
  TTCServer* session = nullptr;
  TTCDescOwner* owner = nullptr;  // the statement: errors are pushed and columns owned through it
  // The statement's own buffers, plugged into the session for the round trip and the status
  // message and put back afterwards whatever the result; null uses the session's current ones.
  TTCNetReadBuffer* read = nullptr;
  TTCNetWriteBuffer* write = nullptr;
  std::int16_t cursor = 0;
  bool parsed = false;  // the statement's text has been parsed on the server (state not 0)
};

class TTCColumnList {
 public:
  TTCColumnList();
  TTCColumnList(const TTCColumnList&) = delete;
  TTCColumnList& operator=(const TTCColumnList&) = delete;
  ~TTCColumnList() = default;  // the array deletes the descriptions

  // The column count, -1 while unknown.
  std::int32_t count() const { return m_count; }
  // Set by a successful describe; cleared by clear() and clearDescribed().
  bool described() const { return m_described; }
  void clearDescribed() { m_described = false; }

  // Deletes every description: count unknown, not described.
  void clear();

  // The description at `position` (1 to the count) if one was read, else null; no describe.
  TTCDesc* at(std::int32_t position) const;

  // Describes the select list of the target's cursor, or of `text` (`length` bytes) when one
  // is given; servers before release 8.0 are never sent the text and describe the cursor. The
  // list is emptied first. Without a text on a never-parsed statement: -1 "Statement Not
  // Executed.". A reply that breaks the format gives -5 (a name longer than
  // TTCDesc::MAX_NAME_LENGTH, a negative name block, a column length its type cannot have
  // included). A failure leaves the count the reply gave and the descriptions read so far;
  // success marks the list described.
  TTCStatus describe(const TTCDescribeTarget& target, const char* text, std::uint32_t length);

  // The column count, describing the cursor first while it is unknown; -1 (count unknown) when
  // that describe fails.
  std::int32_t getColumnCount(const TTCDescribeTarget& target);

  // The description of `position` in *out, describing first while the count is unknown. No out
  // argument, or a failed describe: -5 pushed, result -1. A position outside 1 to the count:
  // -10 "Invalid Position.". A position with no description: -1 "Null Descriptor.".
  TTCStatus getColumnDesc(const TTCDescribeTarget& target, TTCDesc** out, std::int32_t position);

 private:
  TTCStatus describeCall(const TTCDescribeTarget& target, const char* text, std::uint32_t length);
  TTCStatus readReply(const TTCDescribeTarget& target, TTCNetReadBuffer* r);
  TTCStatus readOldReply(const TTCDescribeTarget& target, TTCNetReadBuffer* r);
  // A reply read whole whose columns have lengths their types cannot have (negative ones, and
  // byte types beyond the longest the server has): -5 pushed with the column's number.
  TTCStatus checkLengths(const TTCDescribeTarget& target) const;
  // Reads the type fields that both reply forms share (through the maximum length and the two
  // following sb4 values) into a new description and appends it.
  TTCStatus readColumnHead(const TTCDescribeTarget& target, TTCNetReadBuffer* r, TTCDesc** out);

  NxArray m_columns;
  std::int32_t m_count = -1;
  bool m_described = false;
};
