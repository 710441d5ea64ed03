// NxQueryFile: writing the document and saving it.
//
// A save writes a new file beside the target under a name of its own, flushes it to the device
// and renames it over the target, which rename(2) replaces in one step. Until then the old file
// is untouched, and the open file (which may be the target) stays readable through its handle
// while its sections are copied. Any failure deletes the new file and leaves the target as it
// was.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/boserror.h"
#include "platform/bosfname.h"
#include "platform/bosres.h"
#include "text/but.h"
#include "errors/err.h"
#include "extras/queryfile.h"
#include "extras/queryfile_text.h"

using namespace qrytext;

namespace {

constexpr char kHeaderStart[] = "N+X 7.0 for ";
constexpr char kScrambledMark[] = " (2)";

// Creates a new, empty file beside `target` (same directory, so the rename cannot cross file
// systems) under a unique name written to *name: created exclusively with mode 0666 less the
// umask, then given the mode of the target when that exists.
NxStatus createBeside(const char* target, NxString* name, BosFileHandle* handle) {
  *handle = 0;
  const char* slash = std::strrchr(target, '/');
  const auto dirLength = static_cast<std::uint32_t>(slash - target);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr char kPrefix[] = "/.~nxq";
  constexpr std::uint32_t kRandom = 8;
  if (dirLength + sizeof kPrefix + kRandom >= BOS_MAX_PATH) {
    errPostMessage(BOS_MSG_NAME_TOO_LONG) << target;
    return NxFailure;
  }
  struct stat targetStat;
  const bool targetExists = stat(target, &targetStat) == 0 && S_ISREG(targetStat.st_mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kRandom];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
      // Without the system's generator: the clock, the process and the attempt.
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(getpid()) << 32) ^
                          static_cast<std::uint64_t>(attempt) * 0x9E3779B97F4A7C15ull;
      for (unsigned char& byte : random) {
        byte = static_cast<unsigned char>(mix);
        mix = (mix >> 8) | (mix << 56);
      }
    }
    name->m_length = 0;
    if (name->concat(target, dirLength) != NxSuccess || name->concat(kPrefix) != NxSuccess)
      return memoryFailure();
    for (unsigned char byte : random) {
      if (name->concat(kLetters[byte % (sizeof kLetters - 1)]) != NxSuccess) return memoryFailure();
    }
    int fd;
    do {
      fd = ::open(name->m_text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      if (targetExists) (void)fchmod(fd, targetStat.st_mode & 07777);
      *handle = fd + 1;  // a bos file handle is the descriptor plus 1
      return NxSuccess;
    }
    if (errno != EEXIST) {
      errPostMessage(BOS_MSG_CREATE_FAILED) << name->m_text;
      return NxFailure;
    }
  }
  errPostMessage(BOS_MSG_CREATE_FAILED) << name->m_text;
  return NxFailure;
}

// The new file being written: plain or scrambled text appended at its end.
class Output {
 public:
  Output(BosFileHandle handle, bool scrambled) : m_handle(handle), m_scrambled(scrambled) {}

  // The header line is never scrambled.
  NxStatus plain(const char* bytes, std::uint32_t n) {
    return n != 0 ? bosFileWrite(m_handle, -1, bytes, n) : NxSuccess;
  }
  NxStatus text(const char* bytes, std::uint32_t n) {
    if (!m_scrambled || n == 0) return plain(bytes, n);
    // Mode 2 turns 242 and 245 into CR and LF: such text would not come back.
    if (std::memchr(bytes, 0xF2, n) != nullptr || std::memchr(bytes, 0xF5, n) != nullptr) {
      errPostMessage(QRY_MSG_UNSCRAMBLABLE);
      return NxFailure;
    }
    if (assign(&m_work, bytes, n) != NxSuccess) return NxFailure;
    encrypt(reinterpret_cast<unsigned char*>(m_work.m_text), n, SCRAMBLE_TEXT, nullptr);
    return plain(m_work.m_text, n);
  }
  NxStatus text(const char* cstr) {
    return text(cstr, static_cast<std::uint32_t>(std::strlen(cstr)));
  }
  NxStatus text(const NxSubString& s) {
    return text(s.text() != nullptr ? s.text() : "", s.length());
  }

 private:
  BosFileHandle m_handle;
  bool m_scrambled;
  NxString m_work;
};

// The line breaks that insertLineBreaks put into `before` (blanks that became CR LF), taken back
// where the line would end with ";" (the reader would end the statement there) or the next line
// would begin with "[" (it could read as a section header). The result goes to out.
NxStatus keepSafeBreaks(const NxString& before, const NxString& broken, NxString* out) {
  if (assign(out, "", 0) != NxSuccess) return NxFailure;
  std::uint32_t lineStart = 0;
  std::uint32_t j = 0;
  for (std::uint32_t i = 0; i < before.m_length; ++i, ++j) {
    const char c = before.m_text[i];
    const bool isBreak = c == ' ' && j + 1 < broken.m_length && broken.m_text[j] == '\r' &&
                         broken.m_text[j + 1] == '\n';
    if (!isBreak) {
      if (out->concat(c) != NxSuccess) return memoryFailure();
      continue;
    }
    ++j;  // the LF
    const std::uint32_t kept = strRightTrim(out->m_text + lineStart, out->m_length - lineStart);
    const bool endsStatement = kept != 0 && out->m_text[lineStart + kept - 1] == ';';
    const bool opensHeader = i + 1 < before.m_length && before.m_text[i + 1] == '[';
    if (endsStatement || opensHeader) {
      if (out->concat(' ') != NxSuccess) return memoryFailure();
      continue;
    }
    if (out->concat("\r\n", 2) != NxSuccess) return memoryFailure();
    lineStart = out->m_length;
  }
  return NxSuccess;
}

}  // namespace

NxStatus NxQueryFile::layoutStatement(NxString* out) {
  NxString statement;
  if (getSqlStmt(&statement) != NxSuccess) return NxFailure;
  // Line breaks outside quotes read back as blanks: the statement is laid out afresh. The ";"
  // written behind it is the one the reader drops, so a ";" of its own stays.
  statement.removeLineBreaks('\'', '"', '\0');
  if (statement.concat(';') != NxSuccess) return memoryFailure();
  NxString broken;
  if (assign(&broken, statement.m_text, statement.m_length) != NxSuccess ||
      broken.insertLineBreaks(kStatementWidth, '\'', '"', '\0') != NxSuccess) {
    return memoryFailure();
  }
  if (keepSafeBreaks(statement, broken, out) != NxSuccess) return NxFailure;

  // Line breaks inside quotes stay; every line but the last must still read as part of the
  // statement, and the first must not read as the marker or the use line.
  bool ok = true;
  std::uint32_t start = 0;
  while (ok && start <= out->m_length) {
    const char* crlf = strFind(out->m_text + start, out->m_length - start, "\r\n", 2);
    const std::uint32_t stop =
        crlf != nullptr ? static_cast<std::uint32_t>(crlf - out->m_text) : out->m_length;
    const char* line = out->m_text + start;
    const std::uint32_t length = stop - start;
    const std::uint32_t kept = strRightTrim(line, length);
    if (headerName(line, length, nullptr) ||
        (crlf != nullptr && kept != 0 && line[kept - 1] == ';'))
      ok = false;
    if (start == 0 && m_dbName.m_length == 0 &&
        (firstWordIs(line, length, "use") ||
         (m_markerLine.m_length == 0 && firstWordIs(line, length, "CTNXF")))) {
      ok = false;
    }
    if (crlf == nullptr) break;
    start = stop + 2;
  }
  if (!ok) {
    errPostMessage(QRY_MSG_BAD_STATEMENT);
    return NxFailure;
  }
  return out->concat("\r\n", 2) == NxSuccess ? NxSuccess : memoryFailure();
}

NxStatus NxQueryFile::writeFile(const char* name) {
  char* target = nullptr;
  if (absolutePath(name, &target) != NxSuccess) return NxFailure;
  NxString statement;
  NxString tempName;
  BosFileHandle handle = 0;
  NxStatus status = layoutStatement(&statement);
  // Every section of the file is indexed, then written in order: the predefined ones first,
  // then the others, each group in file order with the new ones last.
  if (status == NxSuccess) status = scan(nullptr);
  if (status == NxSuccess) {
    m_index.clearSortFlags(NxSortedArray::SortDeferred);
    if (m_index.realResort() != NxSuccess) status = memoryFailure();
    m_index.setSortFlags(NxSortedArray::SortDeferred);
  }
  if (status == NxSuccess) status = createBeside(target, &tempName, &handle);

  if (status == NxSuccess) {
    Output out(handle, m_writeScrambled != 0);
    NxString line;
    const bool built = line.concat(kHeaderStart) == NxSuccess &&
                       line.concat(m_dbType.m_text != nullptr ? m_dbType.m_text : "",
                                   m_dbType.m_length) == NxSuccess &&
                       (m_writeScrambled == 0 || line.concat(kScrambledMark) == NxSuccess) &&
                       line.concat("\r\n\r\n") == NxSuccess;
    status = built ? out.plain(line.m_text, line.m_length) : memoryFailure();
    if (status == NxSuccess && m_markerLine.m_length != 0) {
      status = out.text(m_markerLine);
      if (status == NxSuccess) status = out.text("\r\n");
    }
    if (status == NxSuccess && m_dbName.m_length != 0) {
      status = out.text("use ");
      if (status == NxSuccess) status = out.text(m_dbName);
      if (status == NxSuccess) status = out.text(";\r\n");
    }
    if (status == NxSuccess) status = out.text(statement);
    if (status == NxSuccess) status = out.text("\r\n");
    NxString body;
    for (std::uint32_t i = 0; status == NxSuccess && i < m_index.count(); ++i) {
      const auto* section = static_cast<const SectionInfo*>(m_index.at(i));
      if (section->m_removed != 0) continue;
      status = out.text("[");
      if (status == NxSuccess) status = out.text(section->m_name);
      if (status == NxSuccess) status = out.text("]\r\n");
      if (status == NxSuccess) status = readBody(section, &body);
      if (status == NxSuccess) {
        status = (body.m_length == 0 ? body.concat("\r\n", 2) : body.forceEol(2)) == NxSuccess
                     ? NxSuccess
                     : memoryFailure();
      }
      if (status == NxSuccess) status = out.text(body);
    }
  }
  if (status == NxSuccess) status = bosflush(handle);
  if (handle != 0) {
    const NxStatus closed = bosFileClose(handle);
    if (status == NxSuccess) status = closed;
  }
  if (status == NxSuccess && bosrname(tempName.m_text, target) != NxSuccess) {
    NxErrorKeeper::clearLastError();
    errPostMessage(QRY_MSG_REPLACE_FAILED) << target;
    status = NxFailure;
  }
  if (status != NxSuccess && handle != 0 && bosFileDelete(tempName.m_text) != NxSuccess) {
    NxErrorKeeper::clearLastError();  // the reason of the failure stays the last record
  }
  ramFree(target);
  if (status == NxSuccess) m_modified = 0;
  return status;
}

NxStatus NxQueryFile::saveAs(const char* name) {
  if (writeFile(name) != NxSuccess) return NxFailure;
  // The name may be relative: it is made absolute before the close changes nothing of it.
  char* path = nullptr;
  if (absolutePath(name, &path) != NxSuccess) return NxFailure;
  (void)closeFile();
  const NxStatus status = openFile(path);
  ramFree(path);
  return status;
}

NxStatus NxQueryFile::saveAndClose() {
  const char* target = m_writeFileName != nullptr ? m_writeFileName : m_fileName;
  if (target == nullptr) {
    errPostMessage(QRY_MSG_NOT_OPEN);
    return NxFailure;
  }
  if (writeFile(target) != NxSuccess) return NxFailure;
  (void)closeFile();
  return NxSuccess;
}

NxStatus NxQueryFile::save() {
  if (m_writeFileName != nullptr) {
    // Taken out while saving; set again when the save fails.
    char* name = m_writeFileName;
    m_writeFileName = nullptr;
    if (saveAs(name) != NxSuccess) {
      if (m_writeFileName == nullptr) {
        m_writeFileName = name;
      } else {
        ramFree(name);
      }
      return NxFailure;
    }
    ramFree(name);
    return NxSuccess;
  }
  if (m_fileName == nullptr) {
    errPostMessage(QRY_MSG_NOT_OPEN);
    return NxFailure;
  }
  char* name = ramAllocStr(m_fileName);
  if (name == nullptr) return memoryFailure();
  NxStatus status = saveAndClose();
  if (status == NxSuccess) status = openFile(name);
  ramFree(name);
  return status;
}
