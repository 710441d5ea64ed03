// NxIni: the entries of one profile (INI) file, through the profile strings of ntprofile.h.
//
// The file name selects where the entries live exactly as for ntGetProfileString: "ODBC.INI"
// and "ODBCINST.INI" through the ODBC installer library, the other mapped names in the registry
// store, any other name as a plain INI file. Operations on an NxIni without a file post message
// 2717 and report success (the reads hand out their default), except validState and open. No
// locking: one thread uses an object at a time (the files themselves are serialised below).
#pragma once

#include <cstdint>

#include "containers/nxobject.h"

enum NxIniMessage : std::uint16_t {
  INI_MSG_NO_FILE = 2717,
  INI_MSG_WRITE_FAILED = 2651  // "%s1" key, "%s2" section, "%s3" file
};

class DRVUTIL_API NxIni : public NxObject {
 public:
  NxIni() = default;
  NxIni(const NxIni&) = delete;
  NxIni& operator=(const NxIni&) = delete;
  // Frees the name.
  ~NxIni() override;

  // Closes a file held (its failure fails the open) and keeps a copy of name. NxFailure with the
  // memory error when the copy cannot be made; a null name leaves the object without a file.
  virtual NxStatus open(const char* name);
  // Forgets the file. Always NxSuccess.
  virtual NxStatus close();

  // The value of key in section, else `defaultValue` (null counts as ""), cut to size - 1 bytes
  // and NUL-terminated in buffer[size]; nothing is written for a size of 0 or less. Without a
  // file the default is copied the same way after 2717 is posted. Always NxSuccess.
  NxStatus getEntry(const char* section, const char* key, char* buffer, std::int32_t size,
                    const char* defaultValue);
  // The entry as an unsigned decimal of 16 bits (0 to 65535; the bits are stored in *value, so
  // 65535 reads as -1). A missing entry gives defaultValue; text that is no such number gives it
  // too, with the reader's message (2701 or 2702) posted. Without a file: the default after 2717.
  // Always NxSuccess.
  NxStatus getEntry(const char* section, const char* key, std::int16_t* value,
                    std::int16_t defaultValue);
  // Sets key to value in section. A write that fails posts 2651 and returns NxFailure; without a
  // file 2717 is posted and the result is NxSuccess.
  NxStatus writeEntry(const char* section, const char* key, const char* value);
  // Deletes key from section (deleting an entry that is not there is no error, and is not told
  // apart from a delete that could not be done). Always NxSuccess.
  NxStatus deleteEntry(const char* section, const char* key);
  // NxSuccess with a file; else 2717 posted and NxFailure.
  NxStatus validState();

  const char* fileName() const { return m_fileName; }

  char* m_fileName = nullptr;
};
