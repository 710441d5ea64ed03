// The bind block (message 5): the parameter values of an open or execute request.
//
// For each parameter the block carries a type field, the indicator and the value in its wire
// form. The type field follows the parameter's own type, except where the server's description
// of the parameter asks for an extended form: a smart large object goes as "informix"."blob" or
// "clob", a DECIMAL for a MONEY column as MONEY, a value for a variable-length extended column as
// "informix"."lvarchar"; a BOOLEAN always goes as "informix"."boolean". A value that is the null
// form of its type (SMALLINT -32768, INTEGER -2147483648, INT8 0:128) goes as a null.
//
// BYTE and TEXT values follow the block in a section of their own (code 41), in pieces of at
// most 1024 bytes, each value ended by its end mark, the empty piece. The pieces go from the
// values themselves (references of the message buffer): the request is sent (without reading a
// reply) in gathered writes of as many pieces as one carries, and after the section. A value
// whose length is a multiple of 1024 (an empty one included) sends no empty piece before its
// end mark.
#pragma once

#include <cstdint>

#include "sqli_column.h"
#include "sqli_communication.h"

constexpr std::uint32_t SQLI_BLOB_PIECE = 1024;

// What the bind block keeps of one statement's parameters from one request to the next: the form
// each parameter's value goes in, by its type and its description, and which parameters may be
// smart large objects. update() brings it up to date before each request: a parameter whose
// type changed gets its entry made again there when its type alone tells whether it may be a
// smart large object (it has no description), else when the block is written. clear() forgets
// it, as a new description requires (the description may reuse the memory of the last one).
class SQLIBindPlan {
 public:
  // How a parameter goes: one of the common forms, written in one piece, or by the general
  // steps (extended type fields, smart large objects, the TEXT and BYTE section, the rest).
  enum class Form : std::uint8_t {
    GENERAL,
    INTEGER,  // INTEGER and SERIAL, whose minimum is their null form
    DATE,
    SMALLINT,
    TEXT,
    FLOAT,
    SMALLFLOAT,
    DECIMAL,
    DATETIME,
  };
  struct Entry {
    std::uint16_t type;  // the parameter's type this entry was made for
    Form form;
    bool mayBeSmartLob;
  };

  SQLIBindPlan() = default;
  SQLIBindPlan(const SQLIBindPlan&) = delete;
  SQLIBindPlan& operator=(const SQLIBindPlan&) = delete;
  ~SQLIBindPlan() { clear(); }

  // For `params` (not null, count above 0) described by `described` (or null): 0, or
  // SQLI_NO_MEMORY with the plan cleared.
  SQLIStatus update(const SQLIDescribeInfo& params, const SQLIDescribeInfo* described) {
    if (m_entries == nullptr || params.count != m_count || described != m_described ||
        (described != nullptr &&
         (described->columns != m_describedColumns || described->count != m_describedCount))) {
      return rebuild(params, described);
    }
    if (m_describedColumns != nullptr && m_describedCount >= m_count) return SQLI_SUCCESS;
    const SQLIColumnInfo* const columns = params.columns;
    const Entry* const entries = m_entries;
    for (std::int16_t i = 0; i < m_count; ++i) {
      if (columns[i].type != entries[i].type) refresh(params, i);
    }
    return SQLI_SUCCESS;
  }
  void clear();
  // The entry of parameter i made again for its type as it stands now; its form.
  Form refresh(const SQLIDescribeInfo& params, std::int16_t i);

  // After update: whether a parameter may go as a smart large object (sqliIsSmartLobParam
  // tells for certain), and the entry of each parameter.
  bool mayHaveSmartLobs() const { return m_smartLobs > 0; }
  const Entry* entries() const { return m_entries; }
  const SQLIDescribeInfo* described() const { return m_described; }

 private:
  // A plan made anew for other parameters or another description; one entry made again for a
  // type that changed.
  SQLIStatus rebuild(const SQLIDescribeInfo& params, const SQLIDescribeInfo* described);

  Entry* m_entries = nullptr;
  std::int16_t m_count = 0;
  std::int16_t m_smartLobs = 0;  // entries that may be smart large objects
  const SQLIDescribeInfo* m_described = nullptr;
  const SQLIColumnInfo* m_describedColumns = nullptr;
  std::int16_t m_describedCount = 0;
};

// Appends the bind block for `params` to the request in `c`: nothing when params is null or
// empty. `described` is the server's description of the parameters (parameter i uses entry i
// when there is one), or null when the statement's description does not describe its
// parameters. `locators` holds SQLI_LOCATOR_SIZE bytes per parameter for the smart large
// objects, or is null when there are none. Each parameter needs its indicator (none means null)
// and, unless null, its value in the form of sqli_values.h; BYTE and TEXT values an
// SQLIBlobValue. 0; SQLI_FAILED for a type without a wire form, a value without its buffer, a
// text too long for its length field, or a value the codecs refuse; SQLI_NO_MEMORY; or the
// failure of a flush of the TEXT and BYTE section. After a TEXT and BYTE section the buffer
// holds nothing, and the caller's codes that end the request go in a write of their own.
SQLIStatus sqliWriteBindBlock(SQLICommunication& c, const SQLIDescribeInfo* params,
                              const SQLIDescribeInfo* described, bool swapFloats,
                              const std::uint8_t* locators);
// The same with the plan of a statement, brought up to date for `params` (count above 0) and
// its description: the block of a request that repeats with other values. The entry of a
// parameter whose type changed is made again on the way.
SQLIStatus sqliWriteBindBlock(SQLICommunication& c, SQLIBindPlan& plan,
                              const SQLIDescribeInfo& params, bool swapFloats,
                              const std::uint8_t* locators);

// Whether parameter `index` of `params` is described as a smart large object: not null, and a
// BLOB or CLOB by its description (entry `index` of `described` when there is one, else the
// parameter itself). Such a parameter goes as one only when its value is a long value
// (sqliIsLongValueType: an SQLIBlobValue, whose locator the block sends); any other value for
// it cannot be sent, and the request that would carry it is refused before it is written.
inline bool sqliIsSmartLobParam(const SQLIDescribeInfo& params, const SQLIDescribeInfo* described,
                                std::int16_t index) {
  const SQLIColumnInfo& p = params.columns[index];
  if (p.indicator == nullptr || *p.indicator == -1) return false;
  const bool hasDescription =
      described != nullptr && described->columns != nullptr && described->count > index;
  return sqliIsSmartLob(hasDescription ? described->columns[index] : p);
}
