// Informix server errors as ODBC diagnostics.
//
// The protocol client reports on the error chain of its SQLIErrorHandler; after a failed call the
// connection posts the chain's records, oldest first, on the calling thread's current list and
// empties it (InfConnection::postSessionErrors and postSessionWarnings).
#pragma once

#include <cstdint>

class SQLIErrorHandler;

// The ODBC state index of an SQLCODE: the SQLCODEs with a state of their own, else
// `defaultIndex`.
std::uint16_t infStateIndex(std::int32_t sqlCode, std::uint16_t defaultIndex);

// Posts every record of the error chain of `handler`, oldest first, as an error (or, with
// `warning`, as a warning) with its native code and the state index of its SQLCODE (else
// `defaultIndex`), and removes it; the number of records posted. A record's text is its message
// of the driver's resource library; a server error whose number has none reads "Informix error
// <SQLCODE>: <the server's text>", or the driver's text for a server error without text when the
// server sent none. Nothing for a null handler.
std::uint32_t infPostErrorChain(SQLIErrorHandler* handler, bool warning,
                                std::uint16_t defaultIndex);
