// The XML writer's files, states and element writers.
#include "xml/xpst_persist.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "diagnostics/baseerr.h"
#include "platform/bosfname.h"
#include "platform/bospath.h"
#include "platform/bosres.h"
#include "xml/xpst_tempdata.h"

namespace {

constexpr std::uint16_t kStateGeneral = 60;
constexpr std::uint16_t kStateMemory = 61;
constexpr std::size_t kOutputBuffer = 65536;
// Names tried before the temporary files are given up.
constexpr int kNameAttempts = 100;

NxStatus postError(std::uint16_t message) {
  addOdbcError(kStateGeneral, message);
  return NxFailure;
}

// A new pseudo-random word for each call: the names only need to differ, the exclusive
// creation is what makes them safe.
std::uint64_t nextRandom() {
  // The counter separates calls that fall on the same clock tick, the process id separates
  // processes. fetch_add returns the old value, so the step is added once more to get the new one.
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(getpid()) << 32) ^
      (counter.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull);
  // The mixing steps of SplitMix64 spread a small change of the input over the whole word, so that
  // neighbouring calls give unlike names.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Copies n bytes into a new NxString (which must be empty).
NxStatus setString(NxString& s, const char* bytes, std::size_t n) {
  s.unInitialize();
  if (s.initialize(bytes, static_cast<std::uint32_t>(n)) != NxSuccess) {
    addOdbcError(kStateMemory, XPstMsg::NoMemory);
    return NxFailure;
  }
  return NxSuccess;
}

// Creates `name` as a new file. *exists is set when it failed because the name is taken (the
// file layer's record is then removed: the caller tries another name).
NxStatus createNew(const char* name, BosFileHandle* handle, bool* exists) {
  *exists = false;
  if (bosFileOpen(name, BOS_OPEN_NEW, handle) == NxSuccess) return NxSuccess;
  // Only a name that exists now counts as taken. After any other failure the posted error stays,
  // and makeTempFiles gives up instead of trying further names.
  if (bosfattr(name) != 0) {
    *exists = true;
    NxErrorKeeper::clearLastError();
  }
  return NxFailure;
}

}  // namespace

// ---- Buffered output.

XPstOutput::~XPstOutput() {
  close();
  ramFreeIfSet(m_buffer);
}

// Takes over the open file: when there is no memory for the buffer, the file is closed here, and
// the caller must not close it again. The buffer is kept for later files and freed by the
// destructor.
NxStatus XPstOutput::attach(BosFileHandle file) {
  if (m_buffer == nullptr) {
    m_buffer = static_cast<char*>(ramAlloc(kOutputBuffer));
    if (m_buffer == nullptr) {
      bosFileClose(file);
      addOdbcError(kStateMemory, XPstMsg::NoMemory);
      return NxFailure;
    }
  }
  m_file = file;
  m_used = 0;
  return NxSuccess;
}

NxStatus XPstOutput::drain() {
  if (m_used == 0) return NxSuccess;
  const NxStatus status = bosFileWrite(m_file, -1, m_buffer, static_cast<std::uint32_t>(m_used));
  // Reset even after a failed write: the bytes are given up and will not be written a second time.
  m_used = 0;
  return status;
}

NxStatus XPstOutput::write(const char* bytes, std::size_t n) {
  if (m_file == 0) return NxFailure;
  // Compared with the free room, so that no sum can overflow. With 65000 bytes held, 600 more do
  // not fit into the 536 left; the buffer is drained and the text copied to its start. A text of
  // 70000 bytes goes out in pieces of 65536 and 4464, after the drain, which keeps the bytes in
  // order.
  if (n > kOutputBuffer - m_used) {
    if (drain() != NxSuccess) return NxFailure;
    if (n >= kOutputBuffer) {
      // A long text goes straight to the file, in pieces the file layer takes.
      while (n > 0) {
        const std::size_t piece = n < kOutputBuffer ? n : kOutputBuffer;
        if (bosFileWrite(m_file, -1, bytes, static_cast<std::uint32_t>(piece)) != NxSuccess) {
          return NxFailure;
        }
        bytes += piece;
        n -= piece;
      }
      return NxSuccess;
    }
  }
  std::memcpy(m_buffer + m_used, bytes, n);
  m_used += n;
  return NxSuccess;
}

NxStatus XPstOutput::flushToDisk() {
  if (m_file == 0) return NxFailure;
  if (drain() != NxSuccess) return NxFailure;
  return bosflush(m_file);
}

// Bytes still in the buffer are dropped, not written. Output that is to be kept has to pass
// through flushToDisk first, as XPstPersist::close does.
void XPstOutput::close() {
  if (m_file != 0) bosFileClose(m_file);
  m_file = 0;
  m_used = 0;
}

// ---- The writer.

XPstPersist::~XPstPersist() { abort(); }

// Moves the writer from state 0 (closed) to 1 (files open); writeSchema leads on to 2, and abort,
// with which close also ends, back to 0. The target itself is not touched before close renames the
// finished document to its name.
XPstStatus XPstPersist::open(const char* name, std::uint32_t type) {
  if (m_state != 0) {
    postError(XPstMsg::AlreadyOpen);
    return XPstWrongState;
  }
  if (name == nullptr || name[0] == '\0') {
    postError(XPstMsg::InvalidArgument);
    return XPstFailure;
  }
  // The target as an absolute path, its directory and its name.
  char path[BOS_MAX_PATH];
  const std::size_t n = std::strlen(name);
  if (n >= sizeof path) {
    postError(XPstMsg::InvalidArgument);
    return XPstFailure;
  }
  std::memcpy(path, name, n + 1);
  if (bosfpath(path, sizeof path, 0) != NxSuccess) {
    postError(XPstMsg::InvalidArgument);
    return XPstFailure;
  }
  const char* slash = std::strrchr(path, '/');
  // The slash is counted too, so that a name can be appended to m_targetDir directly:
  // "/data/out.xml" gives 6 and the directory "/data/".
  const std::size_t dirLength = static_cast<std::size_t>(slash - path) + 1;
  if (path[dirLength] == '\0') {
    // A directory, not a file.
    postError(XPstMsg::InvalidArgument);
    return XPstFailure;
  }
  char parsed[BOS_MAX_PATH];
  std::memcpy(parsed, path, std::strlen(path) + 1);
  char base[BOS_NAME_MAX + 1];
  char ext[16];
  bosParseName(parsed, base, sizeof base, ext, sizeof ext, 0);
  if (setString(m_target, path, std::strlen(path)) != NxSuccess ||
      setString(m_targetDir, path, dirLength) != NxSuccess ||
      setString(m_targetName, base, std::strlen(base)) != NxSuccess) {
    abort();
    return XPstFailure;
  }
  m_type = type;
  // With the base name "a", the target "a.xsd" leaves ".xsd" to compare and is refused, while
  // "a.b.xsd" leaves ".b.xsd" and passes, since its schema file is "a.xsd".
  if (type == 2 && std::strncmp(path + dirLength, base, std::strlen(base)) == 0 &&
      std::strcmp(path + dirLength + std::strlen(base), ".xsd") == 0) {
    // The schema beside the data would be the data file itself.
    postError(XPstMsg::InvalidArgument);
    abort();
    return XPstFailure;
  }
  const XPstStatus opened = openFiles();
  if (opened != XPstSuccess) return opened;
  m_state = 1;
  return XPstSuccess;
}

// Creates one temporary file, or for type 2 a pair that shares its base name. They lie in the
// target's own directory because a rename can only replace a file within one file system. A name
// already taken leads to a new base name.
NxStatus XPstPersist::makeTempFiles() {
  const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::size_t dirLength = m_targetDir.length();
  char name[BOS_MAX_PATH];
  // Prefix, random letters and extension take 13 characters; an equal length is refused too, which
  // leaves a byte for the NUL.
  if (dirLength + 3 + 6 + 4 >= sizeof name) {
    postError(XPstMsg::OpenTempData);
    return NxFailure;
  }
  std::memcpy(name, m_targetDir.text(), dirLength);
  std::memcpy(name + dirLength, "xps", 3);
  char* unique = name + dirLength + 3;
  char* extension = unique + 6;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::uint64_t bits = nextRandom();
    // Takes base-62 digits from the low end: the word 125 would give 1 and then 2, the letters "b"
    // and "c", followed by "a" for each zero. Six letters allow about 57 billion names.
    for (int i = 0; i < 6; ++i) {
      unique[i] = letters[bits % 62];
      bits /= 62;
    }
    std::memcpy(extension, ".xml", 5);
    BosFileHandle data = 0;
    bool exists = false;
    if (createNew(name, &data, &exists) != NxSuccess) {
      if (exists) continue;
      return postError(XPstMsg::OpenTempData);
    }
    if (m_data.attach(data) != NxSuccess) {
      bosFileDelete(name);
      return NxFailure;
    }
    m_dataTempMade = true;
    if (setString(m_tempBase, name, static_cast<std::size_t>(extension - name)) != NxSuccess) {
      return NxFailure;
    }
    if (m_type != 2) return NxSuccess;
    std::memcpy(extension, ".xsd", 5);
    BosFileHandle schema = 0;
    if (createNew(name, &schema, &exists) != NxSuccess) {
      // Another base name for both files when this one's schema name is taken.
      deleteTempFiles();
      if (exists) continue;
      return postError(XPstMsg::OpenTempSchema);
    }
    if (m_schema.attach(schema) != NxSuccess) return NxFailure;
    m_schemaTempMade = true;
    return NxSuccess;
  }
  return postError(XPstMsg::OpenTempData);
}

XPstStatus XPstPersist::openFiles() {
  if (makeTempFiles() != NxSuccess) {
    abort();
    return XPstFailure;
  }
  return XPstSuccess;
}

void XPstPersist::closeFiles() {
  m_data.close();
  m_schema.close();
}

// Deletes only files whose flag is set. close clears a flag once its file has been renamed, so a
// finished document is left alone.
void XPstPersist::deleteTempFiles() {
  closeFiles();
  if (m_tempBase.length() > 0) {
    char name[BOS_MAX_PATH];
    const std::size_t n = m_tempBase.length();
    if (n + 5 <= sizeof name) {
      std::memcpy(name, m_tempBase.text(), n);
      // Deleting what may not be there posts nothing worth keeping.
      const std::uint32_t before =
          NxErrorKeeper::currentList() != nullptr ? NxErrorKeeper::currentList()->count() : 0;
      if (m_dataTempMade) {
        std::memcpy(name + n, ".xml", 5);
        bosFileDelete(name);
      }
      if (m_schemaTempMade) {
        std::memcpy(name + n, ".xsd", 5);
        bosFileDelete(name);
      }
      // Clears only the errors added since the deletions began. Earlier ones, such as the message
      // of the failure that led here, stay for the caller.
      while (NxErrorKeeper::currentList() != nullptr &&
             NxErrorKeeper::currentList()->count() > before) {
        NxErrorKeeper::clearLastError();
      }
    }
  }
  m_dataTempMade = false;
  m_schemaTempMade = false;
  m_tempBase.unInitialize();
}

// The common end of failed and successful runs. It also runs through the destructor on a writer
// that was never opened, and it resets what it releases, so that a second call finds nothing left
// and open can start anew.
void XPstPersist::abort() {
  xpstFreeColumns(m_columns, m_columnCount);
  m_columns = nullptr;
  m_columnCount = 0;
  deleteTempFiles();
  m_state = 0;
  m_target.unInitialize();
  m_targetDir.unInitialize();
  m_targetName.unInitialize();
}

NxStatus XPstPersist::writeXmlDeclaration() {
  return text(dataFile(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
}

NxStatus XPstPersist::copyColumns(const XPstColumn* columns, std::uint32_t count) {
  auto* copy = static_cast<XPstColumn*>(ramAllocZ(sizeof(XPstColumn) * count));
  if (copy == nullptr) {
    addOdbcError(kStateMemory, XPstMsg::NoMemory);
    return NxFailure;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    copy[i] = columns[i];
    // The assignment above copied the caller's pointer. It is cleared at once, so that freeing the
    // copy after a failure cannot reach the caller's string.
    copy[i].name = nullptr;
    if (columns[i].name != nullptr) {
      copy[i].name = ramAllocStr(columns[i].name);
      if (copy[i].name == nullptr) {
        xpstFreeColumns(copy, count);
        addOdbcError(kStateMemory, XPstMsg::NoMemory);
        return NxFailure;
      }
    }
  }
  m_columns = copy;
  m_columnCount = count;
  return NxSuccess;
}

XPstStatus XPstPersist::writeSchema(const XPstColumn* columns, std::uint32_t count) {
  if (m_state != 1) {
    postError(XPstMsg::SchemaState);
    return XPstWrongState;
  }
  auto fail = [this](std::uint16_t message) {
    // 0 means that the failing method has posted its own message already.
    if (message != 0) postError(message);
    abort();
    return XPstFailure;
  };
  // The writer needs its own copy because writeData uses the columns in later calls, when the
  // caller's array may be gone.
  if (copyColumns(columns, count) != NxSuccess) return fail(0);
  if (writeXmlDeclaration() != NxSuccess) return fail(XPstMsg::Declaration);
  if (writeSchemaHeader() != NxSuccess) return fail(XPstMsg::SchemaHeader);
  for (std::uint32_t i = 0; i < m_columnCount; ++i) {
    if (writeColumnSchema(m_columns[i]) != NxSuccess) {
      // The name has to go into the message before fail calls abort, which frees m_columns.
      addOdbcError(kStateGeneral, XPstMsg::Column)
          << (m_columns[i].name != nullptr ? m_columns[i].name : "");
      return fail(0);
    }
  }
  if (writeSchemaTrailer() != NxSuccess) return fail(XPstMsg::SchemaTrailer);
  if (writeDataHeader() != NxSuccess) return fail(XPstMsg::DataHeader);
  m_state = 2;
  return XPstSuccess;
}

// May be called repeatedly between writeSchema and close, as the state stays 2; each call sets up
// a new reader on its store. The store has to yield the values row by row in column order, because
// next is called once per column of each row.
XPstStatus XPstPersist::writeData(XPstTempData* store, std::uint32_t rowCount) {
  if (m_state != 2) {
    postError(XPstMsg::DataState);
    return XPstWrongState;
  }
  XPstTempData reader(store);
  for (std::uint32_t row = 0; row < rowCount; ++row) {
    if (writeRecordStart() != NxSuccess) {
      postError(XPstMsg::RecordStart);
      abort();
      return XPstFailure;
    }
    for (std::uint32_t c = 0; c < m_columnCount; ++c) {
      const XPstColumn& column = m_columns[c];
      const unsigned char* data = nullptr;
      std::int64_t length = -1;
      if (reader.next(&data, &length) != NxSuccess) {
        postError(XPstMsg::ReadStore);
        abort();
        return XPstFailure;
      }
      if (writeValue(column, data, length) != NxSuccess) {
        // column refers into m_columns, so its name is used before abort frees the array.
        addOdbcError(kStateGeneral, XPstMsg::Value) << (column.name != nullptr ? column.name : "");
        abort();
        return XPstFailure;
      }
    }
    if (writeRecordEnd() != NxSuccess) {
      postError(XPstMsg::RecordEnd);
      abort();
      return XPstFailure;
    }
  }
  return XPstSuccess;
}

// The order of the steps matters: trailer, flush, close of the files, rename. The flush comes
// before closeFiles, which would drop buffered bytes, and before the rename, so that the target's
// name never stands for an incomplete file. When a step before the rename fails, an earlier
// document under that name is still there.
XPstStatus XPstPersist::close() {
  if (m_state != 2) {
    postError(XPstMsg::DataState);
    return XPstWrongState;
  }
  if (writeDataTrailer() != NxSuccess) {
    postError(XPstMsg::DataTrailer);
    abort();
    return XPstFailure;
  }
  if (m_type == 2 && m_schema.flushToDisk() != NxSuccess) {
    postError(XPstMsg::SchemaTrailer);
    abort();
    return XPstFailure;
  }
  if (m_data.flushToDisk() != NxSuccess) {
    postError(XPstMsg::DataTrailer);
    abort();
    return XPstFailure;
  }
  closeFiles();
  char from[BOS_MAX_PATH];
  char to[BOS_MAX_PATH];
  const std::size_t n = m_tempBase.length();
  // The 5 covers the extension's four characters and the NUL, which the copies below take along.
  if (n + 5 > sizeof from || m_targetDir.length() + m_targetName.length() + 5 > sizeof to) {
    postError(XPstMsg::RenameData);
    abort();
    return XPstFailure;
  }
  std::memcpy(from, m_tempBase.text(), n);
  std::memcpy(from + n, ".xml", 5);
  // rename replaces an existing target in one step: there is never a moment without a document.
  if (bosrname(from, m_target.text()) != NxSuccess) {
    postError(XPstMsg::RenameData);
    abort();
    return XPstFailure;
  }
  // After the rename the temporary name is gone; with the flag cleared, the abort at the end does
  // not try to delete it.
  m_dataTempMade = false;
  XPstStatus result = XPstSuccess;
  if (m_type == 2) {
    std::memcpy(from + n, ".xsd", 5);
    std::memcpy(to, m_targetDir.text(), m_targetDir.length());
    std::memcpy(to + m_targetDir.length(), m_targetName.text(), m_targetName.length());
    std::memcpy(to + m_targetDir.length() + m_targetName.length(), ".xsd", 5);
    if (bosrname(from, to) != NxSuccess) {
      postError(XPstMsg::RenameSchema);
      result = XPstFailure;
    } else {
      m_schemaTempMade = false;
    }
  }
  abort();
  return result;
}

NxStatus XPstPersist::elementStart(XPstOutput& out, std::uint32_t indent, const char* name,
                                   const XPstAttribute* attributes, std::size_t count, bool empty,
                                   bool newline) {
  // The whole tag is built in m_tag and written at once, so a failure while building writes
  // nothing of it. Attribute values are escaped here, but names go in as they are and have to be
  // valid XML names already, as xpstAppendName makes them. No argument may point into m_tag, which
  // is cleared first.
  m_tag.clear();
  bool ok = m_tag.appendRepeated(' ', indent) == NxSuccess && m_tag.append('<') == NxSuccess &&
            m_tag.append(name) == NxSuccess;
  for (std::size_t i = 0; ok && i < count; ++i) {
    ok = m_tag.append(' ') == NxSuccess && m_tag.append(attributes[i].name) == NxSuccess &&
         m_tag.append("=\"") == NxSuccess &&
         xpstAppendText(m_tag, attributes[i].value, std::strlen(attributes[i].value),
                        XPstPlace::Attribute, 0, &m_replaced) == NxSuccess &&
         m_tag.append('"') == NxSuccess;
  }
  ok = ok && (!empty || m_tag.append('/') == NxSuccess) && m_tag.append('>') == NxSuccess &&
       (!newline || m_tag.append("\r\n") == NxSuccess) && out.write(m_tag) == NxSuccess;
  return ok ? NxSuccess : postError(XPstMsg::ElementStart);
}

NxStatus XPstPersist::elementEnd(XPstOutput& out, std::uint32_t indent, const char* name,
                                 bool newline) {
  m_tag.clear();
  const bool ok = m_tag.appendRepeated(' ', indent) == NxSuccess &&
                  m_tag.append("</") == NxSuccess && m_tag.append(name) == NxSuccess &&
                  m_tag.append('>') == NxSuccess &&
                  (!newline || m_tag.append("\r\n") == NxSuccess) && out.write(m_tag) == NxSuccess;
  return ok ? NxSuccess : postError(XPstMsg::ElementEnd);
}

NxStatus XPstPersist::text(XPstOutput& out, const char* bytes, std::size_t n) {
  // Nothing is escaped at this point: callers pass finished frame texts or values that
  // xpstFormatValue has escaped.
  return out.write(bytes, n) == NxSuccess ? NxSuccess : postError(XPstMsg::Text);
}

NxStatus XPstPersist::text(XPstOutput& out, const char* cstr) {
  return text(out, cstr, std::strlen(cstr));
}
