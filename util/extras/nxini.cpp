/*
 * Maps each entry operation onto one profile-string call made with the file name copied into
 * m_fileName. open() and close() replace that copy; the reads, writes and deletes pass through
 * validState() before using it.
 */
#include "extras/nxini.h"

#include "errors/err.h"
#include "profile/inistore.h"
#include "profile/ntprofile.h"
#include "text/numtext.h"

NxIni::~NxIni() { ramFree(m_fileName); }

NxStatus NxIni::open(const char* name) {
  // The old name goes before the new one is looked at, so after open(nullptr) or a failed copy the
  // object holds no file rather than the earlier one.
  if (close() != NxSuccess) return NxFailure;
  if (name == nullptr) return NxSuccess;
  m_fileName = ramAllocStr(name);
  if (m_fileName == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus NxIni::close() {
  ramFree(m_fileName);
  m_fileName = nullptr;
  return NxSuccess;
}

NxStatus NxIni::validState() {
  if (m_fileName != nullptr) return NxSuccess;
  errPostMessage(INI_MSG_NO_FILE);
  return NxFailure;
}

NxStatus NxIni::getEntry(const char* section, const char* key, char* buffer, std::int32_t size,
                         const char* defaultValue) {
  if (buffer == nullptr || size <= 0) {
    // A caller that leaves no room for a value is still told that there is no file.
    if (m_fileName == nullptr) errPostMessage(INI_MSG_NO_FILE);
    return NxSuccess;
  }
  buffer[0] = '\0';
  if (validState() != NxSuccess) {
    iniCopyCut(defaultValue, buffer, size);
    return NxSuccess;
  }
  ntGetProfileString(section, key, defaultValue, buffer, size, m_fileName, 0);
  return NxSuccess;
}

NxStatus NxIni::getEntry(const char* section, const char* key, std::int16_t* value,
                         std::int16_t defaultValue) {
  *value = defaultValue;
  if (validState() != NxSuccess) return NxSuccess;
  char text[100];
  // "&" marks a missing entry: text beginning with it keeps the default and is never converted, so
  // an absent key posts no number message.
  ntGetProfileString(section, key, "&", text, sizeof text, m_fileName, 0);
  std::uint16_t number = 0;
  if (text[0] != '&' && convert(text, &number) == NxSuccess) {
    *value = static_cast<std::int16_t>(number);
  }
  return NxSuccess;
}

NxStatus NxIni::writeEntry(const char* section, const char* key, const char* value) {
  if (validState() != NxSuccess) return NxSuccess;
  // A null value makes this the same call as in deleteEntry, so it deletes the key.
  if (ntWriteProfileString(section, key, value, m_fileName, 0) == NxSuccess) return NxSuccess;
  errPostMessage(INI_MSG_WRITE_FAILED)
      << (key != nullptr ? key : "") << (section != nullptr ? section : "") << m_fileName;
  return NxFailure;
}

NxStatus NxIni::deleteEntry(const char* section, const char* key) {
  if (validState() != NxSuccess) return NxSuccess;
  // No test for the file's existence first: names such as ODBC.INI live in the installer's files
  // or the registry store, never as a file of that name, and a delete creates nothing.
  (void)ntWriteProfileString(section, key, nullptr, m_fileName, 0);
  return NxSuccess;
}
