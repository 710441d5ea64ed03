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
// most 1024 bytes: what the request holds so far is sent (without reading a reply) before every
// piece and after every value's end mark, the empty piece. A value whose length is a multiple
// of 1024 (an empty one included) sends no empty piece before its end mark.
#pragma once

#include <cstdint>

#include "sqli_column.h"
#include "sqli_communication.h"

constexpr std::uint32_t SQLI_BLOB_PIECE = 1024;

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

// Whether parameter `index` of `params` goes as a smart large object: not null, and a BLOB or
// CLOB by its description (entry `index` of `described` when there is one, else the parameter
// itself). Its value is then an SQLIBlobValue, and the block sends its locator.
inline bool sqliIsSmartLobParam(const SQLIDescribeInfo& params, const SQLIDescribeInfo* described,
                                std::int16_t index) {
  const SQLIColumnInfo& p = params.columns[index];
  if (p.indicator == nullptr || *p.indicator == -1) return false;
  const bool hasDescription =
      described != nullptr && described->columns != nullptr && described->count > index;
  return sqliIsSmartLob(hasDescription ? described->columns[index] : p);
}
