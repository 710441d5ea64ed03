// A statement's packet buffers plugged into its session for one session operation.
#pragma once

#include "ttc_read_buffer.h"
#include "ttc_server.h"
#include "ttc_write_buffer.h"

// Plugs a statement's read and write buffers into the session for the object's lifetime and
// puts the session's former pair back on every way out. A null buffer leaves the session's
// current one of that direction in place. `session` must not be null and must outlive the
// object; the session does not own the plugged buffers, which must outlive the object too.
class TTCPluggedBuffers {
 public:
  TTCPluggedBuffers(TTCServer* session, TTCNetReadBuffer* read, TTCNetWriteBuffer* write)
      : m_session(session),
        m_oldRead(session->currentReadBuffer()),
        m_oldWrite(session->currentWriteBuffer()) {
    session->setCurrentBuffers(read != nullptr ? read : m_oldRead,
                               write != nullptr ? write : m_oldWrite);
  }
  ~TTCPluggedBuffers() { m_session->setCurrentBuffers(m_oldRead, m_oldWrite); }
  TTCPluggedBuffers(const TTCPluggedBuffers&) = delete;
  TTCPluggedBuffers& operator=(const TTCPluggedBuffers&) = delete;

 private:
  TTCServer* m_session;
  TTCNetReadBuffer* m_oldRead;
  TTCNetWriteBuffer* m_oldWrite;
};
