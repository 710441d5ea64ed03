// Query files, the reading side: the header rules, the lines before the statement, statements
// over several lines, the lazy section index, bodies, parameters and the description, version-2
// files, scrambled files, and lines longer than the line buffer.
#include "extras/queryfile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/boserror.h"
#include "queryfile_fixture.h"
#include "extras/scramble.h"

namespace {

using QueryRead = QueryFileTest;

TEST_F(QueryRead, HeadersAreAcceptedOrRefusedWith2720) {
  struct Row {
    std::string header;
    bool accepted;
    std::uint32_t major = 0, minor = 0, third = 0;
    const char* dbType = "";
    bool scrambled = false;
  } const rows[] = {
      {"N+X 7.0 for Oracle", true, 7, 0, 0, "Oracle", false},
      {"n&x 1.2.3 FOR Informix Online  ", true, 1, 2, 3, "Informix Online", false},
      {"N+X 1.2.3a for X", true, 1, 2, 3, "X", false},  // one letter behind a third number
      {"N+X for Oracle", true, 1, 0, 0, "Oracle", false},
      {"N+X 4 for DB2(2)", true, 4, 0, 0, "DB2", true},
      {"N+X 7.0 for Oracle ( 0 )", true, 7, 0, 0, "Oracle", true},
      {"N+X 7.0 for", true, 7, 0, 0, "", false},
      {"N+X 7.0 Oracle", false},     // no "for"
      {"NX 7.0 for Oracle", false},  // not the product word
      {"N+Y 7.0 for Oracle", false},
      {"N+X 7.0 for Oracle (3)", false},  // a mode that cannot be read line by line
      {"N+X 7.0 for Oracle (1)", false},
      {"N+X 7.0 for Oracle (2) more", false},  // nothing may follow
      {"N+X 7.0 for Oracle (2", false},
      {"N+X 7.0 for Oracle ()", false},
      {"N+X 7. for Oracle", false},
      {"N+X 99999999999 for Oracle", false},  // a version beyond 32 bits
      {"N+X 1.2.3ab for X", false},
      {"", false},
      {"N+X 7.0 for " + std::string(3000, 'O'), false},  // longer than the line buffer
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.header);
    errors.clear();
    std::string rest = "SELECT 1;\r\n";
    if (row.header.find("(2)") != std::string::npos)
      encrypt(reinterpret_cast<unsigned char*>(rest.data()), rest.size(), SCRAMBLE_TEXT, nullptr);
    const std::string path = file("q.nxq", row.header + "\r\n" + rest);
    NxQueryFile q;
    if (!row.accepted) {
      EXPECT_EQ(q.openFile(path.c_str()), NxFailure);
      EXPECT_EQ(errors.only(), QRY_MSG_BAD_HEADER);
      EXPECT_FALSE(q.isOpen());
      EXPECT_EQ(q.fileName(), nullptr);
      continue;
    }
    ASSERT_EQ(q.openFile(path.c_str()), NxSuccess);
    EXPECT_EQ(q.majorVersion(), row.major);
    EXPECT_EQ(q.minorVersion(), row.minor);
    EXPECT_EQ(q.thirdVersion(), row.third);
    EXPECT_EQ(std::string(q.dbType().m_text, q.dbType().m_length), row.dbType);
    EXPECT_EQ(q.wasScrambled(), row.scrambled);
    EXPECT_EQ(statement(q), "SELECT 1");
    EXPECT_TRUE(errors.empty());
  }
  // An empty file and a missing one.
  NxQueryFile q;
  EXPECT_EQ(q.openFile(file("empty.nxq", "").c_str()), NxFailure);
  EXPECT_EQ(errors.numbers().back(), QRY_MSG_BAD_HEADER);
  errors.clear();
  EXPECT_EQ(q.openFile((dir / "absent.nxq").c_str()), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_OPEN_FAILED);
}

TEST_F(QueryRead, AFileWithOnlyAHeaderAndAStatement) {
  const std::string path =
      file("q.nxq", "N+X 7.0 for Oracle\r\n\r\nSELECT a,\r\n  b\r\n\r\nFROM t ;  \r\n");
  bostest::ScopedCwd cwd(dir.path());
  NxQueryFile q;
  ASSERT_EQ(q.openFile("q.nxq"), NxSuccess);
  EXPECT_STREQ(q.fileName(), path.c_str());  // kept absolute, its case as it is
  EXPECT_EQ(statement(q), "SELECT a,   b FROM t ");
  EXPECT_EQ(chunk(q, SECTION_PARAMETERS), "");
  EXPECT_FALSE(exists(q, "PARAMETERS"));
  unsigned long offset = 7;
  EXPECT_EQ(q.getFirstSectionOffset(&offset), NxSuccess);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(q.dbName(), nullptr);
  EXPECT_FALSE(q.hasMarkerLine());
  EXPECT_FALSE(q.isModified());
  EXPECT_TRUE(errors.empty());
}

TEST_F(QueryRead, MarkerAndUseLinesComeBeforeTheStatement) {
  NxQueryFile q;
  ASSERT_EQ(q.openFile(file("q.nxq",
                            "N&X 7.0 for Oracle\r\n\r\nctnxf 3\r\nUSE sales ;\r\n"
                            "SELECT * FROM orders;\r\n[PAGE_LAYOUT]\r\nx\r\n")
                           .c_str()),
            NxSuccess);
  EXPECT_TRUE(q.hasMarkerLine());
  EXPECT_STREQ(q.dbName(), "sales");
  EXPECT_EQ(statement(q), "SELECT * FROM orders");
  // Without a final ";" the statement ends at the first section header.
  ASSERT_EQ(
      q.openFile(
          file("q2.nxq", "N+X 7.0 for Oracle\r\nSELECT 1\r\nFROM dual\r\n[X]\r\nb\r\n").c_str()),
      NxSuccess);
  EXPECT_EQ(statement(q), "SELECT 1 FROM dual");
  EXPECT_EQ(chunk(q, "X"), "b\r\n\r\n");
  EXPECT_TRUE(errors.empty());
}

const std::string kSectioned =
    "N+X 7.0 for Oracle\r\n"
    "\r\n"
    "SELECT *\r\n"
    "FROM t;\r\n"
    "\r\n"
    "[MINE]\r\n"
    "\r\n"
    "mine 1\r\n"
    "\r\n"
    "[PARAMETERS]\r\n"
    "PARAMETER.CLEAR ()\r\n"
    "PARAMETER.ITEM ('a', 'b''c', '', 'd', 5)\r\n"
    "PARAMETER.ITEM ('1', '2', '3', '4', 4294967295)\r\n"
    "\r\n"
    "[USER COMMANDS]\r\n"
    "[DEFINITION]\r\n"
    "SET.QUERY.DESCRIPTION ('it's mine')\r\n"
    "other line";

TEST_F(QueryRead, SectionsAreIndexedAsTheyAreAskedFor) {
  NxQueryFile q;
  ASSERT_EQ(q.openFile(file("q.nxq", kSectioned).c_str()), NxSuccess);
  EXPECT_TRUE(q.index().count() == 0);
  // Empty lines before a body are skipped; a body read from the file ends with an empty line.
  EXPECT_EQ(chunk(q, "MINE"), "mine 1\r\n\r\n");
  EXPECT_EQ(indexNames(q), (std::vector<std::string>{"MINE"}));
  unsigned long offset = 0;
  EXPECT_EQ(q.getFirstSectionOffset(&offset), NxSuccess);
  EXPECT_EQ(offset, kSectioned.find("[MINE]"));
  EXPECT_EQ(chunk(q, SECTION_USER_COMMANDS), "");
  EXPECT_TRUE(exists(q, "USER COMMANDS"));
  EXPECT_EQ(indexNames(q), (std::vector<std::string>{"MINE", "PARAMETERS", "USER COMMANDS"}));
  // The last body has no line end of its own.
  EXPECT_EQ(chunk(q, SECTION_DEFINITION),
            "SET.QUERY.DESCRIPTION ('it's mine')\r\nother line\r\n\r\n");
  EXPECT_EQ(description(q), "it's mine");
  EXPECT_FALSE(exists(q, "mine"));  // names are exact
  EXPECT_FALSE(exists(q, "NONE"));
  // The body of a section in a buffer.
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  ASSERT_EQ(q.getHugeSectionChunk("MINE", &buffer, &length), NxSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "mine 1\r\n\r\n");
  ramFree(buffer);
  ASSERT_EQ(q.getHugeSectionChunk(SECTION_PAGE_LAYOUT, &buffer, &length), NxSuccess);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0u);
  NxArray lines;
  lines.setFlags(NxArray::OwnsObjects);
  ASSERT_EQ(q.getLines(SECTION_DEFINITION, &lines), NxSuccess);
  ASSERT_EQ(lines.count(), 2u);
  EXPECT_STREQ(static_cast<NxString*>(lines.at(1))->m_text, "other line");
  EXPECT_TRUE(errors.empty());
}

TEST_F(QueryRead, ParameterLinesAreRead) {
  NxQueryFile q;
  ASSERT_EQ(q.openFile(file("q.nxq", kSectioned).c_str()), NxSuccess);
  NxArray params;
  params.setFlags(NxArray::OwnsObjects);
  ASSERT_EQ(q.getParams(&params), NxSuccess);
  ASSERT_EQ(params.count(), 2u);
  const auto* first = static_cast<const NxfParam*>(params.at(0));
  const char* expected[] = {"a", "b'c", "", "d"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::string(first->m_text[i].m_text, first->m_text[i].m_length), expected[i]);
  EXPECT_EQ(first->m_number, 5u);
  EXPECT_EQ(static_cast<const NxfParam*>(params.at(1))->m_number, 4294967295u);

  // Lines of another form.
  for (const char* line :
       {"PARAMETER.ITEM ('a', 'b', 'c', 5)", "PARAMETER.ITEM ('a', 'b', 'c', 'd', x)",
        "PARAMETER.ITEM (\"a\", 'b', 'c', 'd', 1)", "PARAM.ITEM ('a', 'b', 'c', 'd', 1)",
        "PARAMETER.ITEM ('a', 'b', 'c', 'd', 4294967296)",
        "PARAMETER.ITEM ('a', 'b', 'c', 'd', 1) x", "PARAMETER.ITEM ('a', 'b', 'c', 'd', 1"}) {
    SCOPED_TRACE(line);
    errors.clear();
    NxfParam param;
    EXPECT_EQ(param.initialize(NxSubString(line, static_cast<std::uint32_t>(std::strlen(line)))),
              NxFailure);
    EXPECT_EQ(errors.only(), QRY_MSG_BAD_PARAMETER);
  }
}

TEST_F(QueryRead, PredefinedNamesAreFoundInAnyCase) {
  NxQueryFile q;
  ASSERT_EQ(q.openFile(file("q.nxq",
                            "N+X 7.0 for Oracle\r\nSELECT 1;\r\n[Parameters]\r\n"
                            "PARAMETER.CLEAR ()\r\nPARAMETER.ITEM ('p', 'q', 'r', 's', 1)\r\n"
                            "[Mine]\r\nm\r\n")
                           .c_str()),
            NxSuccess);
  NxArray params;
  params.setFlags(NxArray::OwnsObjects);
  ASSERT_EQ(q.getParams(&params), NxSuccess);
  EXPECT_EQ(params.count(), 1u);
  EXPECT_TRUE(exists(q, "PARAMETERS"));
  EXPECT_FALSE(exists(q, "MINE"));  // only the predefined names ignore case
  EXPECT_TRUE(exists(q, "Mine"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(QueryRead, VersionTwoFilesHoldTheDefinitionBehindTheStatement) {
  NxQueryFile q;
  ASSERT_EQ(q.openFile(file("q.nxq",
                            "N+X 2.0 for Oracle\r\nSELECT 1\r\nFROM dual;\r\n\r\n"
                            "SET.QUERY.DESCRIPTION ('v2')\r\nline 2\r\n[OTHER]\r\nbody\r\n")
                           .c_str()),
            NxSuccess);
  EXPECT_EQ(indexNames(q), (std::vector<std::string>{"DEFINITION"}));
  EXPECT_EQ(description(q), "v2");
  EXPECT_EQ(chunk(q, SECTION_DEFINITION), "SET.QUERY.DESCRIPTION ('v2')\r\nline 2\r\n\r\n");
  EXPECT_EQ(chunk(q, "OTHER"), "body\r\n\r\n");
  EXPECT_EQ(statement(q), "SELECT 1 FROM dual");
  // A version-2 file whose statement is followed by a header has no implicit definition.
  ASSERT_EQ(
      q.openFile(file("q2.nxq", "N+X 2 for Oracle\r\nSELECT 1;\r\n[OTHER]\r\nbody\r\n").c_str()),
      NxSuccess);
  EXPECT_FALSE(exists(q, "DEFINITION"));
  EXPECT_EQ(indexNames(q), (std::vector<std::string>{"OTHER"}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(QueryRead, ScrambledFilesAreReadLineByLine) {
  std::string rest = "use db;\r\nSELECT 'x' FROM t;\r\n[MINE]\r\nsecret-ish \xFF text\r\n";
  encrypt(reinterpret_cast<unsigned char*>(rest.data()), rest.size(), SCRAMBLE_TEXT, nullptr);
  // The scrambled 0xFF is a NUL in the file: it does not end its line.
  ASSERT_NE(rest.find('\0'), std::string::npos);
  NxQueryFile q;
  ASSERT_EQ(q.openFile(file("q.nxq", "N+X 7.0 for Oracle (2)\r\n\r\n" + rest).c_str()), NxSuccess);
  EXPECT_TRUE(q.wasScrambled());
  EXPECT_STREQ(q.dbName(), "db");
  EXPECT_EQ(statement(q), "SELECT 'x' FROM t");
  EXPECT_EQ(chunk(q, "MINE"), "secret-ish \xFF text\r\n\r\n");
  EXPECT_TRUE(errors.empty());
}

TEST_F(QueryRead, LinesLongerThanTheBufferAreNeverTakenApart) {
  // A piece in the middle of a long line that looks like a header is body text; a ";" at the
  // end of a piece does not end the statement.
  const std::string longBody = std::string(2044, 'a') + "[FAKE]";
  const std::string longStatement = "SELECT " + std::string(2036, 'x') + "; y FROM t";
  const std::string text = "N+X 7.0 for Oracle\r\n" + longStatement + ";\r\n[LONG]\r\n" + longBody +
                           "\r\nend\r\n[NEXT]\r\nn\r\n";
  ASSERT_EQ(text.find(';'), 20 + 2043u);  // the first ";" ends the statement's first piece
  NxQueryFile q;
  ASSERT_EQ(q.openFile(file("q.nxq", text).c_str()), NxSuccess);
  EXPECT_EQ(statement(q), longStatement);
  EXPECT_EQ(chunk(q, "LONG"), longBody + "\r\nend\r\n\r\n");
  EXPECT_FALSE(exists(q, "FAKE"));
  EXPECT_EQ(chunk(q, "NEXT"), "n\r\n\r\n");
  EXPECT_EQ(indexNames(q), (std::vector<std::string>{"LONG", "NEXT"}));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
