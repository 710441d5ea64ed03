// Feeds arbitrary server replies to a session's logon and log-off: the login reply, the float
// probe's reply and the replies to its close and release, then the log-off reply.
//
// Input layout: byte 0 the largest piece the pipe delivers at a time (0: as much as is asked
// for), the rest the stream of replies. Checked beyond the sanitizers: a failed logon leaves the
// session logged off without logon values; a logon leaves a banner that fits its field.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sqli_login.h"
#include "sqli_memory_pipe.h"
#include "sqli_session.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  SQLIMemoryPipe pipe(data + 1, size - 1, data[0]);
  SQLIClientAPI session(&pipe);
  if (session.connect("dbhost", "1526", "ol_srv", "stores", "user", "password") != SQLI_SUCCESS) {
    check(!session.isLoggedOn() && session.password() == nullptr && session.host() == nullptr);
    return 0;
  }
  check(session.isLoggedOn() && std::strlen(session.banner()) < SQLI_BANNER_SIZE);
  session.disconnect();
  return 0;
}
