// XPstCorvendalePersist: the text of the XML documents.
//
// Document type 1 is one file: the declaration, a "table" element (in the XML Schema namespace
// of 1999) that holds the "schema" of the records and then the "data" with one "record" per
// row. Type 2 is a data file, whose "table" element (in the record-set namespace) holds the
// records, and beside it a schema file of the target's name up to its first "." with the
// extension "xsd". Every line ends with CR LF. A record holds one element per column, named by
// the column's XML name, with the value's text; a NULL has no element.
#pragma once

#include "xml/xpst_persist.h"

class XPstCorvendalePersist : public XPstPersist {
 public:
  XPstCorvendalePersist() = default;
  ~XPstCorvendalePersist() override;

  // The base class's open, then the document's frame for the target's name.
  XPstStatus open(const char* name, std::uint32_t type) override;

 protected:
  NxStatus writeSchemaHeader() override;
  NxStatus writeSchemaTrailer() override;
  NxStatus writeColumnSchema(const XPstColumn& column) override;
  NxStatus writeDataHeader() override;
  NxStatus writeDataTrailer() override;
  NxStatus writeRecordStart() override;
  NxStatus writeRecordEnd() override;
  NxStatus writeValue(const XPstColumn& column, const unsigned char* data,
                      std::int64_t length) override;

 private:
  // The frame: the data header names the schema's location by the target's name.
  XPstBuffer m_schemaHeader;
  XPstBuffer m_dataHeader;
  const char* m_schemaTrailer = "";
  const char* m_dataTrailer = "";
  std::uint32_t m_columnIndent = 0;
  std::uint32_t m_recordIndent = 0;
  std::uint32_t m_valueIndent = 0;
  XPstBuffer m_name;
};
