// Result codes of the Oracle protocol client.
//
// Every operation of the client (pipe, packet buffers, session, statements) returns one signed
// code: 0 success, 100 no data, negative client codes, and positive error numbers of the server.
// It is 32 bits wide: the server sends its error numbers as unsigned 16-bit values, and those above
// 32767 must not turn into client codes. The message number that an error record carries for each client code is given by
// ttcMessageNumber (ttc_error.h).
#pragma once

#include <cstdint>

using TTCStatus = std::int32_t;

constexpr TTCStatus TTC_SUCCESS = 0;
constexpr TTCStatus TTC_NO_DATA = 100;           // server error 1403: no row was found
constexpr TTCStatus TTC_FAILED = -1;             // detail in the error record
constexpr TTCStatus TTC_NO_PIPE = -4;            // pipe not open, or no pipe attached
constexpr TTCStatus TTC_PROTOCOL_ERROR = -5;     // malformed stream, or connection lost on receive
constexpr TTCStatus TTC_TIMEOUT = -6;            // nothing arrived within the receive time-out
constexpr TTCStatus TTC_INVALID_ARGUMENT = -10;  // bad buffer, attribute, mode or credentials
constexpr TTCStatus TTC_NO_ROOM = -11;           // packet buffer full (internal to the writer)
constexpr TTCStatus TTC_NO_PACKET_TYPE = -12;    // a message was written before its packet type
constexpr TTCStatus TTC_NO_MEMORY = -999;
constexpr TTCStatus TTC_OVERFLOW = -1426;     // a number that does not fit its type
constexpr TTCStatus TTC_END_OF_FILE = -3113;  // the server closed the connection
constexpr TTCStatus TTC_NOT_CONNECTED = -3114;
constexpr TTCStatus TTC_WOULD_BLOCK = -3123;  // not produced by this client
