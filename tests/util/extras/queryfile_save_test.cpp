// Query files, the writing side: the written form and the order of sections, round trips of
// statements, descriptions and names, what is refused because it would not read back, saving
// over the open file, and saves that fail midway (a failing write, a failing rename, exhausted
// memory) leaving the old file whole.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/boserror.h"
#include "platform/bosfile.h"
#include "queryfile_fixture.h"
#include "memory/ram.h"
#include "extras/scramble.h"

namespace {

using QuerySave = QueryFileTest;

// The sections stand in an order that a save changes: [MINE] comes before the predefined ones. No
// empty lines separate the parts either, so a completed save cannot leave these bytes as they
// were, and a comparison with kSource tells whether the file was replaced.
const std::string kSource =
    "N+X 7.0 for Oracle\r\n"
    "SELECT *\r\n"
    "FROM t;\r\n"
    "[MINE]\r\n"
    "mine 1\r\n"
    "[PARAMETERS]\r\n"
    "PARAMETER.CLEAR ()\r\n"
    "[USER COMMANDS]\r\n"
    "uc\r\n"
    "[DEFINITION]\r\n"
    "def\r\n";

// Sections come out in three groups: predefined ones, then those the file already had, then new
// ones in the order they were set. ZZZ is set before AAA so that sorting by name would show up as
// a failure.
TEST_F(QuerySave, WritesPredefinedSectionsFirstAndNewOnesLast) {
  const std::string source = file("q.nxq", kSource);
  NxQueryFile q;
  ASSERT_EQ(q.openFile(source.c_str()), NxSuccess);
  ASSERT_EQ(set(q, "MINE", "new mine"), NxSuccess);  // replaced: keeps its place
  ASSERT_EQ(set(q, "ZZZ", "z\r\n"), NxSuccess);
  ASSERT_EQ(set(q, "AAA", ""), NxSuccess);
  ASSERT_EQ(q.removeSection(SECTION_USER_COMMANDS), NxSuccess);
  // Removing a section that does not exist counts as success and reports no error, as the check of
  // errors at the end confirms.
  ASSERT_EQ(q.removeSection("NOT THERE"), NxSuccess);
  ASSERT_EQ(q.setDbName("sales"), NxSuccess);
  EXPECT_TRUE(q.isModified());
  const std::string target = dir / "out.nxq";
  ASSERT_EQ(q.saveAs(target.c_str()), NxSuccess);
  // The two statement lines are joined with a blank. A body without a line end gets one, and an
  // empty line follows: "new mine" gains two line ends, "z\r\n" gains one, and the empty AAA is
  // just its header and an empty line.
  EXPECT_EQ(bostest::readFile(target),
            "N+X 7.0 for Oracle\r\n\r\n"
            "use sales;\r\n"
            "SELECT * FROM t;\r\n\r\n"
            "[PARAMETERS]\r\nPARAMETER.CLEAR ()\r\n\r\n"
            "[DEFINITION]\r\ndef\r\n\r\n"
            "[MINE]\r\nnew mine\r\n\r\n"
            "[ZZZ]\r\nz\r\n\r\n"
            "[AAA]\r\n\r\n");
  EXPECT_EQ(bostest::readFile(source), kSource);
  // The object now holds the new file.
  EXPECT_STREQ(q.fileName(), target.c_str());
  EXPECT_FALSE(q.isModified());
  // The trailing empty line shows that the body now comes from the new file; the text handed to
  // set was "new mine" without any line end.
  EXPECT_EQ(chunk(q, "MINE"), "new mine\r\n\r\n");
  EXPECT_FALSE(exists(q, "USER COMMANDS"));
  // An empty body is not the same as a missing section: AAA keeps its header and is still found.
  EXPECT_TRUE(exists(q, "AAA"));
  EXPECT_EQ(names(), (std::vector<std::string>{"out.nxq", "q.nxq"}));
  EXPECT_TRUE(errors.empty());
}

// Each statement is saved and then asked for from the object, which by then has the written file
// open. The path is the same in each round, so from the second round on saveAs also replaces an
// existing file.
TEST_F(QuerySave, StatementsRoundTripExactly) {
  const std::string longSelect =
      "SELECT 'a long literal with blanks inside it' AS c1, col2, col3 FROM some_table WHERE x = "
      "'more quoted text here' AND y = \"a quoted name\"";
  const std::string plsql =
      "BEGIN x := 1; y := 2; z := 'a; b'; UPDATE t SET c = 1 WHERE d = 2; DELETE FROM u WHERE "
      "v = 3; END;";
  // Builds "SELECT x [c0] [c1] ...", 178 characters with blanks in front of the brackets. Breaking
  // the line at such a blank would put "[" at the start of a line, where it could be taken for a
  // section header.
  std::string brackets = "SELECT x";
  for (int i = 0; i < 30; ++i) brackets += " [c" + std::to_string(i) + "]";
  // Besides the long ones, these cover a statement's own ";" and trailing blanks, which must not
  // be confused with the ";" the writer adds, the empty statement, a word too long to break, and a
  // line break inside quotes.
  const std::string statements[] = {
      longSelect,
      plsql,
      "END;",
      "",
      "SELECT a FROM t WHERE b = 1 ;   ",
      "SELECT " + std::string(200, 'x') + " FROM t",
      brackets,
      "SELECT 'line1\r\nline2' FROM t",
  };
  for (const std::string& s : statements) {
    SCOPED_TRACE(s);
    const std::string path = dir / "q.nxq";
    NxQueryFile q;
    ASSERT_EQ(q.initialize("Oracle", s.data(), static_cast<std::uint32_t>(s.size())), NxSuccess);
    ASSERT_EQ(q.saveAs(path.c_str()), NxSuccess);
    EXPECT_EQ(statement(q), s);
    const std::string written = bostest::readFile(path);
    // Quoted text is never broken, and no line of the statement begins with "[".
    if (s == longSelect) {
      EXPECT_NE(written.find("'a long literal with blanks inside it'"), std::string::npos);
      EXPECT_NE(written.find("'more quoted text here'"), std::string::npos);
    }
    // No section was set, so a match could come only from the statement itself.
    EXPECT_EQ(written.find("\r\n["), std::string::npos);
    // The search starts behind "SELECT ". For the statement with 200 x's the next blank is at
    // index 207, so it is exempt: there is no earlier place to break it.
    if (s.size() > 100 && s.find(' ', 7) < 100) {
      EXPECT_GT(std::count(written.begin(), written.end(), '\n'), 3) << "broken into lines";
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(QuerySave, NamesDescriptionsAndParametersRoundTrip) {
  const std::string path = dir / "q.nxq";
  NxQueryFile q;
  ASSERT_EQ(q.initialize("Informix Dynamic Server", "SELECT 1", 8), NxSuccess);
  // Quotes make a name with a blank a single token, and they stay part of the name when it is read
  // back. The same name without quotes is refused in WhatWouldNotReadBackIsRefused.
  ASSERT_EQ(q.setDbName("\"my db\""), NxSuccess);
  NxString desc;
  ASSERT_EQ(desc.initialize("it's (mine)"), NxSuccess);
  ASSERT_EQ(q.setDescription(&desc), NxSuccess);
  // This is the longest name allowed; one character more is refused with QRY_MSG_BAD_SECTION_NAME.
  ASSERT_EQ(set(q, std::string(NxQueryFile::kMaxSectionName, 'n').c_str(), "long name\r\n"),
            NxSuccess);
  // A name may contain "]" and begin or end with blanks. The body line has a "[" but no closing
  // bracket, so it is not a header, and its leading blanks must survive.
  ASSERT_EQ(set(q, " spaced ] name ", "  [not a header\r\n"), NxSuccess);
  NxArray params;
  params.setFlags(NxArray::OwnsObjects);
  // The array owns its objects, so the parameter is not deleted here. Texts 1 and 3 stay unset and
  // are written as ''.
  auto* p = new NxfParam;
  ASSERT_EQ(p->m_text[0].initialize("o'clock"), NxSuccess);
  ASSERT_EQ(p->m_text[2].initialize("x, y"), NxSuccess);
  p->m_number = 42;
  ASSERT_EQ(params.addAtIndex(p, 0), NxSuccess);
  ASSERT_EQ(q.setParams(&params), NxSuccess);
  ASSERT_EQ(q.saveAs(path.c_str()), NxSuccess);

  EXPECT_STREQ(q.dbName(), "\"my db\"");
  EXPECT_EQ(std::string(q.dbType().m_text), "Informix Dynamic Server");
  EXPECT_EQ(description(q), "it's (mine)");
  EXPECT_EQ(chunk(q, std::string(NxQueryFile::kMaxSectionName, 'n').c_str()), "long name\r\n\r\n");
  EXPECT_EQ(chunk(q, " spaced ] name "), "  [not a header\r\n\r\n");
  NxArray back;
  back.setFlags(NxArray::OwnsObjects);
  ASSERT_EQ(q.getParams(&back), NxSuccess);
  ASSERT_EQ(back.count(), 1u);
  const auto* r = static_cast<const NxfParam*>(back.at(0));
  EXPECT_STREQ(r->m_text[0].m_text, "o'clock");
  EXPECT_EQ(r->m_text[1].m_length, 0u);
  EXPECT_STREQ(r->m_text[2].m_text, "x, y");
  EXPECT_EQ(r->m_number, 42u);
  // A quote inside a parameter text is doubled in the file and single again when read.
  EXPECT_NE(bostest::readFile(path).find("PARAMETER.ITEM ('o''clock', '', 'x, y', '', 42)\r\n"),
            std::string::npos);

  // A second description replaces the first line; the rest of the body stays.
  ASSERT_EQ(set(q, "DEFINITION", "SET.QUERY.DESCRIPTION ('old')\r\nkeep me\r\n"), NxSuccess);
  ASSERT_EQ(desc.changeBytes(0, desc.m_length, "new", 3), NxSuccess);
  ASSERT_EQ(q.setDescription(&desc), NxSuccess);
  // This body is still the one held in memory, so no empty line follows it; the line end behind
  // "keep me" is dropped when the description is replaced.
  EXPECT_EQ(chunk(q, SECTION_DEFINITION), "SET.QUERY.DESCRIPTION ('new')\r\nkeep me");
  // The longest description is read back whole.
  const std::string longest(NxQueryFile::kMaxDescription, 'd');
  // With a length of 0 the whole terminated string is taken, which the comparison with longest
  // below relies on.
  ASSERT_EQ(desc.changeBytes(0, desc.m_length, longest.c_str(), 0), NxSuccess);
  ASSERT_EQ(q.setDescription(&desc), NxSuccess);
  ASSERT_EQ(q.save(), NxSuccess);
  EXPECT_EQ(description(q), longest);
  EXPECT_TRUE(errors.empty());
}

// All rows work on the same object, so a refused call that left something behind would be seen in
// the checks after the loop.
TEST_F(QuerySave, WhatWouldNotReadBackIsRefused) {
  NxQueryFile q;
  ASSERT_EQ(q.initialize("Oracle", "SELECT 1", 8), NxSuccess);
  struct Row {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; they can still call
    // set, which is a static member of the fixture.
    NxStatus (*call)(NxQueryFile&);
    int message;
  } const rows[] = {
      {"type with a parenthesis", [](NxQueryFile& f) { return f.setDbType("Ora(cle"); },
       QRY_MSG_BAD_DB_TYPE},
      {"type with a line break", [](NxQueryFile& f) { return f.setDbType("a\r\nb"); },
       QRY_MSG_BAD_DB_TYPE},
      {"type with a leading blank", [](NxQueryFile& f) { return f.setDbType(" Oracle"); },
       QRY_MSG_BAD_DB_TYPE},
      {"name of two tokens", [](NxQueryFile& f) { return f.setDbName("my db"); },
       QRY_MSG_BAD_DB_NAME},
      {"name with a semicolon", [](NxQueryFile& f) { return f.setDbName("a;b"); },
       QRY_MSG_BAD_DB_NAME},
      {"empty section name", [](NxQueryFile& f) { return set(f, "", "x"); },
       QRY_MSG_BAD_SECTION_NAME},
      {"section name with a CR", [](NxQueryFile& f) { return set(f, "a\rb", "x"); },
       QRY_MSG_BAD_SECTION_NAME},
      {"section name one too long",
       [](NxQueryFile& f) {
         return set(f, std::string(NxQueryFile::kMaxSectionName + 1, 'n').c_str(), "x");
       },
       QRY_MSG_BAD_SECTION_NAME},
      {"body line that is a header", [](NxQueryFile& f) { return set(f, "S", "x\r\n[HDR] \r\ny"); },
       QRY_MSG_HEADER_IN_BODY},
      {"body that is a header", [](NxQueryFile& f) { return set(f, "S", "[a]"); },
       QRY_MSG_HEADER_IN_BODY},
      {"section type out of range",
       [](NxQueryFile& f) { return f.setHugeSectionChunk(static_cast<SectionType>(9), "x", 1); },
       QRY_MSG_BAD_SECTION_TYPE},
      {"description one too long",
       [](NxQueryFile& f) {
         NxString d;
         d.initialize(std::string(NxQueryFile::kMaxDescription + 1, 'd').c_str());
         return f.setDescription(&d);
       },
       QRY_MSG_BAD_DESCRIPTION},
      {"description with a line break",
       [](NxQueryFile& f) {
         NxString d;
         d.initialize("a\nb");
         return f.setDescription(&d);
       },
       QRY_MSG_BAD_DESCRIPTION},
      {"parameter text with a line break",
       [](NxQueryFile& f) {
         NxArray params;
         params.setFlags(NxArray::OwnsObjects);
         auto* p = new NxfParam;
         p->m_text[1].initialize("a\r\nb");
         params.addAtIndex(p, 0);
         return f.setParams(&params);
       },
       QRY_MSG_BAD_PARAMETER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    errors.clear();
    EXPECT_EQ(row.call(q), NxFailure);
    EXPECT_EQ(errors.only(), row.message);
  }
  // Nothing was changed by the refusals.
  EXPECT_EQ(std::string(q.dbType().m_text), "Oracle");
  EXPECT_EQ(q.dbName(), nullptr);
  // An empty index means that none of the refused set calls added a section.
  EXPECT_EQ(q.index().count(), 0u);
}

TEST_F(QuerySave, StatementsThatWouldNotReadBackAreNotWritten) {
  struct Row {
    const char* statement;
    const char* dbName;
  } const rows[] = {
      {"use other", nullptr},                    // would read as the use line
      {"CTNXF 1", nullptr},                      // would read as the marker line
      {"SELECT 'a;\r\nb' FROM t", nullptr},      // a quoted line break behind ";"
      {"SELECT '\r\n[b]\r\n' FROM t", nullptr},  // a quoted line that reads as a header
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.statement);
    errors.clear();
    NxQueryFile q;
    // These statements are accepted here and refused when saving. Whether "use other" reads back
    // depends on the database name, which can still be set after initialize, as the end of this
    // test does.
    ASSERT_EQ(q.initialize("Oracle", row.statement,
                           static_cast<std::uint32_t>(std::strlen(row.statement))),
              NxSuccess);
    EXPECT_EQ(q.saveAs((dir / "q.nxq").c_str()), NxFailure);
    EXPECT_EQ(errors.only(), QRY_MSG_BAD_STATEMENT);
    // Neither the target nor a temporary file may remain after the refusal.
    EXPECT_TRUE(names().empty());
  }
  // Behind a use line a statement may begin with "use".
  NxQueryFile q;
  ASSERT_EQ(q.initialize("Oracle", "use other", 9), NxSuccess);
  // The file then starts with "use db;", which the reader takes as the use line, so the next line
  // is read as the statement.
  ASSERT_EQ(q.setDbName("db"), NxSuccess);
  errors.clear();
  ASSERT_EQ(q.saveAs((dir / "q.nxq").c_str()), NxSuccess);
  EXPECT_EQ(statement(q), "use other");
  EXPECT_STREQ(q.dbName(), "db");
}

TEST_F(QuerySave, SavingOverTheOpenFileKeepsEverySection) {
  // The "$" name once made the temporary name equal to the file's own.
  for (const char* name : {"q.nxq", "query$"}) {
    SCOPED_TRACE(name);
    const std::string path = file(name,
                                  "N+X 7.0 for Oracle\r\nctnxf keep\r\nSELECT 1;\r\n"
                                  "[A]\r\na\r\n[B]\r\nb\r\n");
    NxQueryFile q;
    ASSERT_EQ(q.openFile(path.c_str()), NxSuccess);
    // The body of A has not been asked for yet, so the save must still get it from the very file
    // it replaces.
    ASSERT_EQ(set(q, "B", "b2"), NxSuccess);
    ASSERT_EQ(q.save(), NxSuccess);  // over itself, opened again
    EXPECT_TRUE(q.isOpen());
    EXPECT_EQ(bostest::readFile(path),
              "N+X 7.0 for Oracle\r\n\r\nctnxf keep\r\nSELECT 1;\r\n\r\n[A]\r\na\r\n\r\n"
              "[B]\r\nb2\r\n\r\n");
    ASSERT_EQ(set(q, "A", "a2"), NxSuccess);
    // After save, the same path is given to saveAs and then saved through saveAndClose, so all
    // three ways of writing over the open file are covered. A change before each one shows that
    // earlier changes are carried along.
    ASSERT_EQ(q.saveAs(path.c_str()), NxSuccess);
    ASSERT_EQ(set(q, "C", "c"), NxSuccess);
    ASSERT_EQ(q.saveAndClose(), NxSuccess);
    EXPECT_FALSE(q.isOpen());
    ASSERT_EQ(q.openFile(path.c_str()), NxSuccess);
    EXPECT_TRUE(q.hasMarkerLine());
    EXPECT_EQ(chunk(q, "A"), "a2\r\n\r\n");
    EXPECT_EQ(chunk(q, "B"), "b2\r\n\r\n");
    EXPECT_EQ(chunk(q, "C"), "c\r\n\r\n");
    ASSERT_EQ(q.closeFile(), NxSuccess);
    // The directory must be empty before the next name is tried, and at the end, so that the last
    // check finds nothing but forgotten temporary files.
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
  EXPECT_TRUE(names().empty());  // no temporary file is left
  EXPECT_TRUE(errors.empty());
}

TEST_F(QuerySave, TheWriteFileNameTakesTheSave) {
  const std::string source = file("q.nxq", kSource);
  NxQueryFile q;
  ASSERT_EQ(q.openFile(source.c_str()), NxSuccess);
  bostest::ScopedCwd cwd(dir.path());
  ASSERT_EQ(q.setWriteFileName("copy.nxq"), NxSuccess);
  // The relative name is made absolute against the working directory, which cwd has set to the
  // test directory.
  EXPECT_STREQ(q.writeFileName(), (dir / "copy.nxq").c_str());
  ASSERT_EQ(q.save(), NxSuccess);
  EXPECT_STREQ(q.fileName(), (dir / "copy.nxq").c_str());
  // The write file name is used up by the save; the object now has copy.nxq open under its own
  // name.
  EXPECT_EQ(q.writeFileName(), nullptr);
  EXPECT_EQ(bostest::readFile(source), kSource);
  EXPECT_EQ(chunk(q, "MINE"), "mine 1\r\n\r\n");
  // Without a file and a write file name there is nothing to save to.
  NxQueryFile empty;
  EXPECT_EQ(empty.save(), NxFailure);
  EXPECT_EQ(errors.only(), QRY_MSG_NOT_OPEN);
}

// Lets `budget` bytes through, then fails every write as a full disk does.
std::size_t writeBudget = 0;
// With a budget of 30 and a request for 100 bytes, the first call writes 30 and returns 30, and
// the next one fails with ENOSPC. The caller thus meets a short write before the error.
ssize_t failingWrite(int fd, const void* data, std::size_t n) {
  if (writeBudget == 0) {
    errno = ENOSPC;
    return -1;
  }
  const std::size_t now = n < writeBudget ? n : writeBudget;
  const ssize_t done = ::write(fd, data, now);
  // A failed write returns -1, which as an unsigned value would raise the budget instead of
  // lowering it.
  if (done > 0) writeBudget -= static_cast<std::size_t>(done);
  return done;
}

TEST_F(QuerySave, ASaveThatFailsMidwayLeavesTheOldFileWhole) {
  const std::string path = file("q.nxq", kSource);
  NxQueryFile q;
  ASSERT_EQ(q.openFile(path.c_str()), NxSuccess);
  ASSERT_EQ(set(q, "MINE", "changed"), NxSuccess);
  // The complete new file has 141 bytes, and a budget must stay below that for the save to fail. 0
  // stops the first write, 30 ends within the statement, and 60 within the first section.
  for (std::size_t budget : {0u, 30u, 60u}) {
    SCOPED_TRACE(budget);
    errors.clear();
    writeBudget = budget;
    bosTestSetWriteFunction(failingWrite);
    EXPECT_EQ(q.save(), NxFailure);
    // The save before has spent the budget, so this call and saveAs fail at their first write.
    EXPECT_EQ(q.saveAndClose(), NxFailure);
    EXPECT_EQ(q.saveAs(path.c_str()), NxFailure);
    // The replacement applies to the whole process and must be taken back before anything else
    // writes. nullptr restores the normal write: the save behind the loop succeeds although the
    // budget is 0 by then.
    bosTestSetWriteFunction(nullptr);
    EXPECT_EQ(errors.numbers(), (std::vector<int>(3, BOS_MSG_IO_ERROR)));
    EXPECT_EQ(bostest::readFile(path), kSource);
    EXPECT_EQ(names(), (std::vector<std::string>{"q.nxq"}));
    // The document stays open with its change.
    EXPECT_TRUE(q.isOpen());
    EXPECT_TRUE(q.isModified());
    // Without a trailing empty line this is the body held in memory, not one read from a file.
    EXPECT_EQ(chunk(q, "MINE"), "changed");
  }
  errors.clear();
  ASSERT_EQ(q.save(), NxSuccess);
  EXPECT_NE(bostest::readFile(path).find("[MINE]\r\nchanged\r\n\r\n"), std::string::npos);
  EXPECT_TRUE(errors.empty());
}

TEST_F(QuerySave, AFailedReplaceIsReportedWith2721) {
  const std::string path = file("q.nxq", kSource);
  NxQueryFile q;
  ASSERT_EQ(q.openFile(path.c_str()), NxSuccess);
  // A directory now stands where the file was (the open handle keeps the old file readable):
  // no rename can put a file there, whoever runs the test.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  // A directory that is not empty cannot be cleared away with a simple remove either.
  bostest::writeFile(path + "/inside", "x");
  EXPECT_EQ(q.saveAndClose(), NxFailure);
  EXPECT_EQ(errors.only(), QRY_MSG_REPLACE_FAILED);
  // The one name left is that of the directory.
  EXPECT_EQ(names(), (std::vector<std::string>{"q.nxq"}));  // the new file is gone again
  EXPECT_TRUE(q.isOpen());
  EXPECT_EQ(chunk(q, "MINE"), "mine 1\r\n\r\n");
}

TEST_F(QuerySave, ScrambledDocumentsStayScrambled) {
  std::string rest = "SELECT 1;\r\n[MINE]\r\nmine\r\n";
  // The header line stays plain and its "(2)" announces the scrambling; what follows it is
  // scrambled.
  encrypt(reinterpret_cast<unsigned char*>(rest.data()), rest.size(), SCRAMBLE_TEXT, nullptr);
  const std::string path = file("q.nxq", "N+X 7.0 for Oracle (2)\r\n" + rest);
  NxQueryFile q;
  ASSERT_EQ(q.openFile(path.c_str()), NxSuccess);
  ASSERT_EQ(set(q, "NEW", "new"), NxSuccess);
  ASSERT_EQ(q.save(), NxSuccess);
  std::string expected = "SELECT 1;\r\n\r\n[MINE]\r\nmine\r\n\r\n[NEW]\r\nnew\r\n\r\n";
  encrypt(reinterpret_cast<unsigned char*>(expected.data()), expected.size(), SCRAMBLE_TEXT,
          nullptr);
  // The empty line behind the header is plain too; scrambling begins with the statement.
  EXPECT_EQ(bostest::readFile(path), "N+X 7.0 for Oracle (2)\r\n\r\n" + expected);
  EXPECT_EQ(chunk(q, "NEW"), "new\r\n\r\n");
  // 242 and 245 would come back as CR and LF: refused while scrambling, written plain.
  ASSERT_EQ(set(q, "NEW", "\xF2t\xF5"), NxSuccess);
  EXPECT_EQ(q.save(), NxFailure);
  EXPECT_EQ(errors.only(), QRY_MSG_UNSCRAMBLABLE);
  EXPECT_EQ(bostest::readFile(path), "N+X 7.0 for Oracle (2)\r\n\r\n" + expected);
  q.setWriteScrambled(false);
  errors.clear();
  ASSERT_EQ(q.save(), NxSuccess);
  // wasScrambled describes the file as opened again after the save, whose header no longer has
  // "(2)".
  EXPECT_FALSE(q.wasScrambled());
  EXPECT_EQ(chunk(q, "NEW"), "\xF2t\xF5\r\n\r\n");
  EXPECT_EQ(bostest::readFile(path).substr(0, 20), "N+X 7.0 for Oracle\r\n");
  EXPECT_TRUE(errors.empty());
}

// Round n lets the nth allocation within save fail, with a new object and the original file. The
// rounds go on until a save needs fewer than n allocations and succeeds, so each allocation along
// the way has failed once.
TEST_F(QuerySave, ExhaustedMemoryNeverCostsTheOldFile) {
  const std::string path = file("q.nxq", kSource);
  bool saved = false;
  for (std::uint32_t n = 1; n < 400 && !saved; ++n) {
    SCOPED_TRACE(n);
    errors.clear();
    NxErrorKeeper::currentList()->setOutOfMemory(false);
    NxQueryFile q;
    ASSERT_EQ(q.openFile(path.c_str()), NxSuccess);
    ASSERT_EQ(set(q, "MINE", "changed"), NxSuccess);
    const std::uint32_t before = ramTestFailures();
    // Armed after opening and changing the document and disarmed right after save, so that
    // allocations outside save are neither counted nor made to fail.
    ramTestFailNth(n);
    saved = q.save() == NxSuccess;
    const bool injected = ramTestFailures() != before;
    ramTestFailNth(0);
    const std::string now = bostest::readFile(path);
    EXPECT_EQ(names(), (std::vector<std::string>{"q.nxq"}));
    if (saved) {
      // A save that met a failed allocation must not report success.
      EXPECT_FALSE(injected);
      EXPECT_NE(now.find("[MINE]\r\nchanged\r\n"), std::string::npos);
      break;
    }
    EXPECT_NE(NxErrorKeeper::getLastErrorNumber(), 0);  // the memory error, or what failed
    if (now == kSource) {
      // Not written: the change is still held.
      EXPECT_TRUE(q.isOpen());
      EXPECT_EQ(chunk(q, "MINE"), "changed");
    } else {
      // Written, then the opening again failed.
      EXPECT_NE(now.find("[MINE]\r\nchanged\r\n"), std::string::npos);
      // Puts the original back so that the next round starts from the same file.
      bostest::writeFile(path, kSource);
    }
  }
  // Fails if 399 rounds were not enough; the limit has to grow if save comes to need more
  // allocations.
  EXPECT_TRUE(saved);
}

}  // namespace
