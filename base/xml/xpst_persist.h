// XPstPersist: the XML writer's files and the order of the document's parts; the text of each
// part is its derived class's (XPstCorvendalePersist).
//
// States: 0 closed, 1 open (temporary files made), 2 schema written. The temporary files are
// made in the target's directory under a new unique name "xps" + six characters, with the
// extension "xml" for the data and, for document type 2, "xsd" for the schema; both are created
// exclusively (a name that exists is never reused or opened), readable as any new file of the
// user. Output is buffered; close flushes it, forces it to the disk and renames the files over
// the target names (rename replaces the old file in one step, so a reader sees the old document
// or the new one, never a part). abort, and the destructor, delete the temporary files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bosfile.h"
#include "containers/nxobject.h"
#include "text/nxstring.h"
#include "xml/xpst.h"
#include "xml/xpst_convert.h"

// A file written through a buffer.
class XPstOutput {
 public:
  XPstOutput() = default;
  ~XPstOutput();
  XPstOutput(const XPstOutput&) = delete;
  XPstOutput& operator=(const XPstOutput&) = delete;

  // Takes the handle (closed by close or the destructor) and makes the buffer.
  NxStatus attach(BosFileHandle file);
  NxStatus write(const char* bytes, std::size_t n);
  NxStatus write(const XPstBuffer& buffer) { return write(buffer.data(), buffer.length()); }
  // Writes the buffered bytes and forces the file to the disk.
  NxStatus flushToDisk();
  // Closes the file without writing what is buffered; 0 afterwards.
  void close();
  bool isOpen() const { return m_file != 0; }

 private:
  NxStatus drain();
  BosFileHandle m_file = 0;
  char* m_buffer = nullptr;  // ramAlloc
  std::size_t m_used = 0;
};

// One attribute of an element start.
struct XPstAttribute {
  const char* name;
  const char* value;  // written escaped
};

class XPstPersist : public NxObject {
 public:
  XPstPersist() = default;
  // abort.
  ~XPstPersist() override;
  XPstPersist(const XPstPersist&) = delete;
  XPstPersist& operator=(const XPstPersist&) = delete;

  // State 0 only (else 1000 and XPstWrongState); the name is kept and the temporary files are
  // made (openFiles); state 1.
  virtual XPstStatus open(const char* name, std::uint32_t type);
  // State 1 only (1001): the columns are copied, then the declaration (1003), the schema header
  // (1004), each column (1005 with its name), the schema trailer (1006), the data header (1007);
  // state 2. A failure aborts.
  virtual XPstStatus writeSchema(const XPstColumn* columns, std::uint32_t count);
  // State 2 only (1009): rowCount records, each value read from the store (1011) and written
  // (1012 with the column's name), between record start (1010) and end (1013). A failure aborts.
  virtual XPstStatus writeData(XPstTempData* store, std::uint32_t rowCount);
  // State 2 only (1009): the data trailer (1008), the files to the disk and renamed (1014, 1015
  // for type 2's schema); then reset as by abort.
  virtual XPstStatus close();
  // Frees the column copy, closes and deletes the temporary files; state 0, the name cleared.
  virtual void abort();

 protected:
  // Makes the temporary files (1016, 1017); aborts on failure.
  virtual XPstStatus openFiles();
  virtual void closeFiles();
  virtual void deleteTempFiles();
  virtual NxStatus writeXmlDeclaration();

  // The document's text, by the derived class.
  virtual NxStatus writeSchemaHeader() = 0;
  virtual NxStatus writeSchemaTrailer() = 0;
  virtual NxStatus writeColumnSchema(const XPstColumn& column) = 0;
  virtual NxStatus writeDataHeader() = 0;
  virtual NxStatus writeDataTrailer() = 0;
  virtual NxStatus writeRecordStart() = 0;
  virtual NxStatus writeRecordEnd() = 0;
  virtual NxStatus writeValue(const XPstColumn& column, const unsigned char* data,
                              std::int64_t length) = 0;

  // The element writers (message 1018, 1019, 1020 on failure): `indent` blanks, the start tag
  // with its attributes ("/>" for an empty element), or the end tag, each followed by CR LF when
  // `newline` is set; text as it is given.
  NxStatus elementStart(XPstOutput& out, std::uint32_t indent, const char* name,
                        const XPstAttribute* attributes, std::size_t count, bool empty,
                        bool newline);
  NxStatus elementEnd(XPstOutput& out, std::uint32_t indent, const char* name, bool newline);
  NxStatus text(XPstOutput& out, const char* bytes, std::size_t n);
  NxStatus text(XPstOutput& out, const char* cstr);

  XPstOutput& dataFile() { return m_data; }
  XPstOutput& schemaFile() { return m_type == 1 ? m_data : m_schema; }

  // The target (absolute), its directory with the trailing "/", and its name up to the first ".".
  NxString m_target;
  NxString m_targetDir;
  NxString m_targetName;
  std::uint32_t m_type = 0;
  // The temporary files' directory and name, without extension; empty when there are none.
  NxString m_tempBase;
  std::uint32_t m_state = 0;
  XPstColumn* m_columns = nullptr;  // owned copy
  std::uint32_t m_columnCount = 0;
  // Set once a value's text had characters replaced (the document's one warning is posted).
  bool m_replaced = false;
  // A buffer each part of the document reuses.
  XPstBuffer m_work;

 private:
  NxStatus makeTempFiles();
  NxStatus copyColumns(const XPstColumn* columns, std::uint32_t count);
  XPstOutput m_data;
  XPstOutput m_schema;
  XPstBuffer m_tag;
  bool m_dataTempMade = false;
  bool m_schemaTempMade = false;
};
