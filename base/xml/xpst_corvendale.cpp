// The text of the XML documents of result sets.
#include "xml/xpst_corvendale.h"

#include <cstdio>
#include <cstring>

#include "diagnostics/baseerr.h"

namespace {

constexpr std::uint16_t kStateGeneral = 60;
constexpr std::uint16_t kStateWarning = 2;

// The namespaces: XML Schema of 1999, its instance namespace, and the record set's own.
#define XPST_NS_SCHEMA "http://www.w3.org/1999/XMLSchema"
// Macros and not constants, because the frame texts below join them to their neighbours by literal
// concatenation at compile time, which a const char* variable cannot take part in.
#define XPST_NS_INSTANCE "http://www.w3.org/1999/XMLSchema-instance"
// Stands in the frame both as targetNamespace and as the first half of the xsi:schemaLocation
// pair. The two have to agree exactly: namespaces are compared as plain strings, and a parser
// would otherwise not connect the schema with the records.
#define XPST_NS_RECORDSET "http://pelmor.example/namespaces/corvendale/xmlrecordset"

// Lines 2 to 5 of the one-file document, and line 6 up to the schema's location.
constexpr const char* kOneFileTableStart = "<table xmlns=\"" XPST_NS_SCHEMA
                                           "\"\r\n"
                                           "       xmlns:xsi=\"" XPST_NS_INSTANCE
                                           "\"\r\n"
                                           "       xmlns:rs =\"" XPST_NS_RECORDSET
                                           "\"\r\n"
                                           "       targetNamespace=\"" XPST_NS_RECORDSET
                                           "\"\r\n"
                                           "       xsi:schemaLocation=\"" XPST_NS_RECORDSET " ";
// Lines 7 to 17.
constexpr const char* kOneFileSchemaStart =
    "    <schema elementFormDefault=\"qualified\"\r\n"
    "            attributeFormDefault=\"qualified\">\r\n"
    "        <element name=\"table\" type=\"rs:tableType\"/>\r\n"
    "        <complexType name=\"tableType\">\r\n"
    "            <element ref=\"schema\"/>\r\n"
    "            <element name=\"data\" type=\"rs:dataType\"/>\r\n"
    "        </complexType>\r\n"
    "        <complexType name=\"dataType\">\r\n"
    "            <element name=\"record\" minOccurs=\"0\" maxOccurs=\"unbounded\" "
    "type=\"rs:recordType\"/>\r\n"
    "        </complexType>\r\n"
    "        <complexType name=\"recordType\">\r\n";
// Has to mirror kOneFileSchemaStart, which leaves recordType and schema open for the column
// elements; both are closed here in reverse order.
constexpr const char* kOneFileSchemaEnd =
    "        </complexType>\r\n"
    "    </schema>\r\n";
constexpr const char* kOneFileDataStart = "    <data>\r\n";
constexpr const char* kOneFileDataEnd =
    "    </data>\r\n"
    "</table>\r\n";

// The schema file of the two-file document.
constexpr const char* kSchemaFileStart =
    "<schema targetNamespace=\"" XPST_NS_RECORDSET
    "\"\r\n"
    "        xmlns=\"" XPST_NS_SCHEMA
    "\"\r\n"
    "        xmlns:rs=\"" XPST_NS_RECORDSET
    "\"\r\n"
    "        elementFormDefault=\"qualified\"\r\n"
    "        attributeFormDefault=\"qualified\">\r\n"
    "    <element name=\"table\" type=\"rs:tableType\"/>\r\n"
    "    <complexType name=\"tableType\">\r\n"
    "        <element name=\"record\" minOccurs=\"0\" maxOccurs=\"unbounded\" "
    "type=\"rs:recordType\"/>\r\n"
    "    </complexType>\r\n"
    "    <complexType name=\"recordType\">\r\n";
constexpr const char* kSchemaFileEnd =
    "    </complexType>\r\n"
    "</schema>\r\n";
// Lines 2 to 4 of its data file, up to the schema's location.
constexpr const char* kDataFileTableStart = "<table xmlns =\"" XPST_NS_RECORDSET
                                            "\"\r\n"
                                            "       xmlns:xsi=\"" XPST_NS_INSTANCE
                                            "\"\r\n"
                                            "       xsi:schemaLocation=\"" XPST_NS_RECORDSET " ";
constexpr const char* kDataFileEnd = "</table>\r\n";

// Appends the target's name as a URI reference: bytes other than letters, digits and "-._~"
// percent-encoded, so that blanks and markup in a file name neither split the location pair nor
// reach the markup.
NxStatus appendUriName(XPstBuffer& out, const char* name, std::size_t n) {
  static const char* hex = "0123456789ABCDEF";
  for (std::size_t i = 0; i < n; ++i) {
    // The cast matters: where char is signed, a UTF-8 byte such as 0xC3 would be negative, and the
    // shift below would index hex out of range.
    const auto byte = static_cast<unsigned char>(name[i]);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~';
    if (plain) {
      if (out.append(static_cast<char>(byte)) != NxSuccess) return NxFailure;
    } else {
      // The high four bits give the first digit, the low four the second: a blank, 0x20, becomes
      // "%20", and the bytes 0xC3 0xA9 become "%C3%A9". The array has no NUL, hence the explicit
      // length of 3.
      const char escaped[3] = {'%', hex[byte >> 4], hex[byte & 0xF]};
      if (out.append(escaped, 3) != NxSuccess) return NxFailure;
    }
  }
  return NxSuccess;
}

// The type attribute of the simple column types; null for the others.
const char* simpleTypeOf(const XPstColumn& column) {
  // An unsigned SQL_INTEGER may reach 4294967295, which the schema type int, ending at 2147483647,
  // does not admit, so the integer types need a name for each case.
  const bool u = column.isUnsigned;
  switch (column.sqlType) {
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return "string";
    case SQL_INTEGER:
      return u ? "unsignedInt" : "int";
    case SQL_SMALLINT:
      return u ? "unsignedShort" : "short";
    case SQL_TINYINT:
      return u ? "unsignedByte" : "byte";
    case SQL_BIGINT:
      return u ? "unsignedLong" : "long";
    case SQL_BIT:
      return "boolean";
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return "double";
    case SQL_REAL:
      return "float";
    case SQL_TYPE_DATE:
      return "date";
    case SQL_TYPE_TIME:
      return "time";
    case SQL_TYPE_TIMESTAMP:
      return "timeInstant";
    default:
      // Null is not yet an error: writeColumnSchema then decides whether the type gets a nested
      // simpleType or is refused.
      return nullptr;
  }
}

}  // namespace

XPstCorvendalePersist::~XPstCorvendalePersist() = default;

// The headers are built here, where the target's name has just become known, and kept in memory
// until writeSchema asks for them. A failure of the base's open is passed on as it is.
XPstStatus XPstCorvendalePersist::open(const char* name, std::uint32_t type) {
  const XPstStatus opened = XPstPersist::open(name, type);
  if (opened != XPstSuccess) return opened;
  const char* base = m_targetName.text() != nullptr ? m_targetName.text() : "";
  const std::size_t baseLength = m_targetName.length();
  m_schemaHeader.clear();
  m_dataHeader.clear();
  bool ok = true;
  if (type == 1) {
    ok = m_schemaHeader.append(kOneFileTableStart) == NxSuccess &&
         appendUriName(m_schemaHeader, base, baseLength) == NxSuccess &&
         m_schemaHeader.append(".xml\">\r\n") == NxSuccess &&
         m_schemaHeader.append(kOneFileSchemaStart) == NxSuccess &&
         m_dataHeader.append(kOneFileDataStart) == NxSuccess;
    // String literals live as long as the program, so the trailers are kept as bare pointers and
    // need no buffer.
    m_schemaTrailer = kOneFileSchemaEnd;
    m_dataTrailer = kOneFileDataEnd;
    // The indents follow the nesting in the frame texts: a column stands below schema and
    // complexType (4, 8, then 12), a value below data and record (again 4, 8, 12). Change them
    // together with those texts.
    m_columnIndent = 12;
    m_recordIndent = 8;
    m_valueIndent = 12;
  } else {
    // Here the location stands in the data file and names the schema file. Only this reference is
    // percent-encoded: XPstPersist::close builds the real file name from the unencoded
    // m_targetName, so the base name "sales 1" gives the file "sales 1.xsd" and the reference
    // "sales%201.xsd".
    ok = m_schemaHeader.append(kSchemaFileStart) == NxSuccess &&
         m_dataHeader.append(kDataFileTableStart) == NxSuccess &&
         appendUriName(m_dataHeader, base, baseLength) == NxSuccess &&
         m_dataHeader.append(".xsd\">\r\n") == NxSuccess;
    m_schemaTrailer = kSchemaFileEnd;
    m_dataTrailer = kDataFileEnd;
    m_columnIndent = 8;
    m_recordIndent = 4;
    m_valueIndent = 8;
  }
  if (!ok) {
    // This is the member inherited from XPstPersist, not the C library's abort: it deletes the
    // temporary files made by the base's open and returns the writer to state 0.
    abort();
    return XPstFailure;
  }
  return XPstSuccess;
}

NxStatus XPstCorvendalePersist::writeSchemaHeader() {
  return text(schemaFile(), m_schemaHeader.data(), m_schemaHeader.length());
}

NxStatus XPstCorvendalePersist::writeSchemaTrailer() { return text(schemaFile(), m_schemaTrailer); }

NxStatus XPstCorvendalePersist::writeDataHeader() {
  return text(dataFile(), m_dataHeader.data(), m_dataHeader.length());
}

NxStatus XPstCorvendalePersist::writeDataTrailer() { return text(dataFile(), m_dataTrailer); }

// Simple types fit into one empty element with a type attribute; the others get an element that
// holds a simpleType with facets. The type is checked before anything is written.
NxStatus XPstCorvendalePersist::writeColumnSchema(const XPstColumn& column) {
  const std::int32_t type = column.sqlType;
  const char* base = nullptr;
  const bool known = simpleTypeOf(column) != nullptr || type == SQL_CHAR || type == SQL_WCHAR ||
                     type == SQL_VARCHAR || type == SQL_WVARCHAR || type == SQL_NUMERIC ||
                     type == SQL_DECIMAL || type == SQL_BINARY || type == SQL_VARBINARY ||
                     type == SQL_LONGVARBINARY;
  if (!known) {
    addOdbcError(kStateGeneral, XPstMsg::UnsupportedType) << type;
    return NxFailure;
  }
  m_name.clear();
  // XPstBuffer does not terminate its contents, while elementStart measures attribute values with
  // strlen, so a NUL is appended. The name must not live in m_tag, which elementStart clears
  // before it reads the attributes.
  if (xpstAppendName(m_name, column.name, column.number) != NxSuccess ||
      m_name.append('\0') != NxSuccess) {
    return NxFailure;
  }
  // Only SQL_NO_NULLS demands the element; a column of unknown nullability counts as nullable.
  // This has to match writeValue, which leaves out the element of a NULL.
  const char* minOccurs = column.nullable == SQL_NO_NULLS ? "1" : "0";
  XPstOutput& out = schemaFile();
  auto elementFailed = [&column]() {
    addOdbcError(kStateGeneral, XPstMsg::ColumnElement)
        << (column.name != nullptr ? column.name : "");
    return NxFailure;
  };
  if (const char* simple = simpleTypeOf(column)) {
    const XPstAttribute attributes[] = {
        {"name", m_name.data()}, {"minOccurs", minOccurs}, {"type", simple}};
    if (elementStart(out, m_columnIndent, "element", attributes, 3, true, true) != NxSuccess) {
      return elementFailed();
    }
    return NxSuccess;
  }
  const XPstAttribute attributes[] = {{"name", m_name.data()}, {"minOccurs", minOccurs}};
  if (elementStart(out, m_columnIndent, "element", attributes, 2, false, true) != NxSuccess) {
    return elementFailed();
  }
  // The longest text of %lld, -9223372036854775808, has 20 characters, so it fits with its NUL.
  // One buffer serves the facets in turn because elementStart copies the value into its tag before
  // it returns.
  char number[24];
  auto facet = [&](const char* name, long long value) {
    std::snprintf(number, sizeof number, "%lld", value);
    const XPstAttribute valueAttribute[] = {{"value", number}};
    return elementStart(out, m_columnIndent + 8, name, valueAttribute, 1, true, true);
  };
  const auto length = static_cast<long long>(column.length);
  NxStatus status = NxSuccess;
  if (type == SQL_NUMERIC || type == SQL_DECIMAL) {
    base = "decimal";
  } else if (type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY) {
    base = "binary";
  } else {
    base = "string";
  }
  const XPstAttribute baseAttribute[] = {{"base", base}};
  status = elementStart(out, m_columnIndent + 4, "simpleType", baseAttribute, 1, false, true);
  if (status == NxSuccess) {
    if (type == SQL_CHAR || type == SQL_WCHAR) {
      status = facet("length", length);
    } else if (type == SQL_VARCHAR || type == SQL_WVARCHAR) {
      status = facet("maxLength", length);
    } else if (type == SQL_NUMERIC || type == SQL_DECIMAL) {
      status = facet("precision", column.precision);
      if (status == NxSuccess) status = facet("scale", column.scale);
    } else {
      const XPstAttribute hex[] = {{"value", "hex"}};
      status = elementStart(out, m_columnIndent + 8, "encoding", hex, 1, true, true);
      // The facets count bytes, not hexadecimal digits: a VARBINARY(8) column gets maxLength 8,
      // although its text may have 16 digits. SQL_LONGVARBINARY gets the encoding alone, without a
      // limit.
      if (status == NxSuccess && type == SQL_VARBINARY) status = facet("maxLength", length);
      if (status == NxSuccess && type == SQL_BINARY) status = facet("length", length);
    }
  }
  if (status == NxSuccess) status = elementEnd(out, m_columnIndent + 4, "simpleType", true);
  if (status == NxSuccess) status = elementEnd(out, m_columnIndent, "element", true);
  return status == NxSuccess ? NxSuccess : elementFailed();
}

NxStatus XPstCorvendalePersist::writeRecordStart() {
  return elementStart(dataFile(), m_recordIndent, "record", nullptr, 0, false, true);
}

NxStatus XPstCorvendalePersist::writeRecordEnd() {
  return elementEnd(dataFile(), m_recordIndent, "record", true);
}

NxStatus XPstCorvendalePersist::writeValue(const XPstColumn& column, const unsigned char* data,
                                           std::int64_t length) {
  const char* shownName = column.name != nullptr ? column.name : "";
  // A negative length means NULL; a length of 0 is a value and goes on to be formatted. In a
  // column whose schema says minOccurs 1, a missing element would contradict the schema, hence the
  // failure.
  if (length < 0) {
    if (column.nullable != SQL_NO_NULLS) return NxSuccess;
    addOdbcError(kStateGeneral, XPstMsg::NullNotAllowed) << shownName;
    return NxFailure;
  }
  m_work.clear();
  const bool replacedBefore = m_replaced;
  // Formatting comes before the start tag, so that a value that cannot be formatted leaves no
  // opened element behind.
  if (xpstFormatValue(m_work, column, data, length, &m_replaced) != NxSuccess) return NxFailure;
  // One warning for the document, naming the first column whose text was changed.
  if (m_replaced && !replacedBefore)
    addOdbcWarning(kStateWarning, XPstMsg::CharactersReplaced) << shownName;
  m_name.clear();
  if (xpstAppendName(m_name, column.name, column.number) != NxSuccess ||
      m_name.append('\0') != NxSuccess) {
    return NxFailure;
  }
  XPstOutput& out = dataFile();
  // No line break follows the start tag, and the end tag has indent 0, because blanks between them
  // would become part of the value. The text was already escaped by xpstFormatValue, so it is
  // written as it is.
  if (elementStart(out, m_valueIndent, m_name.data(), nullptr, 0, false, false) != NxSuccess) {
    addOdbcError(kStateGeneral, XPstMsg::ValueStartTag) << shownName;
    return NxFailure;
  }
  if (text(out, m_work.data(), m_work.length()) != NxSuccess) {
    addOdbcError(kStateGeneral, XPstMsg::ValueText) << shownName;
    return NxFailure;
  }
  if (elementEnd(out, 0, m_name.data(), true) != NxSuccess) {
    addOdbcError(kStateGeneral, XPstMsg::ValueEndTag) << shownName;
    return NxFailure;
  }
  return NxSuccess;
}
