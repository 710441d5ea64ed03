// Result codes of the Informix protocol client.
//
// Every operation of the client (pipe, message buffer, session, statements, value codecs)
// returns one signed code: 0 success, 100 no data, the negative client codes below, or the
// negative SQLCODE of a server error reply. A server's SQLCODEs are 16-bit; the type is 32 bits
// wide so that client codes and server codes never have to share a narrower range.
#pragma once

#include <cstdint>

using SQLIStatus = std::int32_t;

constexpr SQLIStatus SQLI_SUCCESS = 0;
constexpr SQLIStatus SQLI_NO_DATA = 100;
constexpr SQLIStatus SQLI_FAILED = -1;  // malformed reply, failed open or send, bad value
constexpr SQLIStatus SQLI_NO_MEMORY = -2;
constexpr SQLIStatus SQLI_CANCELLED = -3;    // a read abandoned by the cancel callback
constexpr SQLIStatus SQLI_NO_PIPE = -4;      // no pipe attached, or the pipe is not open
constexpr SQLIStatus SQLI_PIPE_FAILED = -5;  // connection lost or socket error
constexpr SQLIStatus SQLI_TIMEOUT = -6;      // nothing arrived within the receive time-out
