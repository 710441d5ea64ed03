/*
 * Checks a string view that does not own its bytes: searching, comparing, hashing, trimming,
 * unquoting and splitting into lines. Many views lie over heap blocks of exactly their size, so
 * reading behind the end is an error a memory checker can report. Results depend on the code page
 * or UTF-8 mode in force, which a test sets before the calls it affects, and on a flag in the view
 * that marks 16-bit text. Searches report a miss by returning the view's length or the size of the
 * set instead of a special value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "containers/nxarray.h"
#include "text/nxstring.h"
#include "text_fixture.h"

namespace {

class SubString : public TextTest {};

// A view over a heap block of exactly the text's size, so that the sanitizer sees any access
// behind it.
class ExactBlock {
 public:
  explicit ExactBlock(const std::string& bytes) : m_size(bytes.size()) {
    m_block = static_cast<char*>(ramAlloc(m_size));
    std::memcpy(m_block, bytes.data(), m_size);
  }
  ~ExactBlock() { ramFree(m_block); }
  // The view borrows the block, so it must not be used after this object is gone.
  NxSubString view() const { return NxSubString(m_block, static_cast<std::uint32_t>(m_size)); }
  std::string bytes() const { return std::string(m_block, m_size); }

 private:
  char* m_block;
  std::size_t m_size;
};

TEST_F(SubString, FindCharStepsByCharacters) {
  ExactBlock utf8("\xc3\xa9/");
  EXPECT_EQ(utf8.view().findChar('/', 0), 2u);  // single steps in 1252
  useUtf8();
  EXPECT_EQ(utf8.view().findChar('/', 0), 2u);   // the two-byte character stepped over
  EXPECT_EQ(utf8.view().findChar(0xA9, 0), 3u);  // a trail byte is no character start
  EXPECT_EQ(utf8.view().findChar('/', 3), 3u);
  EXPECT_EQ(utf8.view().findChar(0x12F, 0), 3u);  // above 255: never
  useUcs2Mode();
  useCodePage(932);
  // In code page 932 the byte 0x83 leads a pair, and its trail byte here has the value of a
  // backslash. Only the backslash at 2 is a character of its own.
  ExactBlock dbcs("\x83\\\\");
  EXPECT_EQ(dbcs.view().findChar('\\', 0), 2u);
  ExactBlock lead("ab\x82");
  // The lead byte has no trail byte inside the view; the search must stop at the length, 3, and
  // not step over it.
  EXPECT_EQ(lead.view().findChar('z', 0), 3u);
  EXPECT_EQ(NxSubString().findChar('a', 0), 0u);
}

TEST_F(SubString, FindSubStringAndCount) {
  ExactBlock text("abcabc");
  NxSubString v = text.view();
  EXPECT_EQ(v.findSubString("bc", 0), 1u);
  EXPECT_EQ(v.findSubString("bc", 2), 4u);
  EXPECT_EQ(v.findSubString("bcd", 4), 6u);
  // An empty search string counts as not found, and a start behind the end also gives the length.
  EXPECT_EQ(v.findSubString("", 0), 6u);
  EXPECT_EQ(v.findSubString("a", 9), 6u);
  // The explicit size keeps the NUL and the comma behind it in the block; a plain literal would
  // end at the NUL.
  ExactBlock commas(std::string("a,b,\0,", 6));
  EXPECT_EQ(commas.view().countChar(','), 2u);  // counting stops at the NUL
}

TEST_F(SubString, PointerAtPosition) {
  useUtf8();
  ExactBlock text("ab\xe3\x81\x82");
  NxSubString v = text.view();
  EXPECT_EQ(v.getPtrAtPos(0), v.text());
  EXPECT_EQ(v.getPtrAtPos(2), v.text() + 2);
  // Positions are byte offsets here: 3 falls on the second byte of a character that covers 2 to 4,
  // so the result is 5.
  EXPECT_EQ(v.getPtrAtPos(3), v.text() + 5);  // inside the three-byte character: moved past it
  ExactBlock cut("ab\xe3");
  EXPECT_EQ(cut.view().getPtrAtPos(3), cut.view().text() + 3);  // never past the view's end
  useUcs2Mode();
  useCodePage(932);
  ExactBlock dbcs("\x82\xa0x");
  EXPECT_EQ(dbcs.view().getPtrAtPos(1), dbcs.view().text() + 2);
  NxSubString wide = dbcs.view();
  wide.m_flags |= NxSubString::WideText;
  // In 16-bit text a position counts two-byte units, so 3 becomes byte offset 6.
  EXPECT_EQ(wide.getPtrAtPos(3), wide.text() + 6);
}

TEST_F(SubString, HashFoldsCaseOverFiveBytes) {
  EXPECT_EQ(NxSubString("abc", 3).hash(), 'A' + 'B' + 'C');
  EXPECT_EQ(NxSubString("abc", 3).hash(), NxSubString("ABC", 3).hash());
  // The texts differ in their sixth byte only, which the hash leaves out. Equal hashes therefore
  // do not prove equal texts.
  EXPECT_EQ(NxSubString("abcdeX", 6).hash(), NxSubString("ABCDEY", 6).hash());
  EXPECT_EQ(NxSubString().hash(), 0u);
}

TEST_F(SubString, CompareEightAndSixteenBit) {
  NxSubString abc("abc", 3), abd("ABD", 3), ab("ab", 2);
  EXPECT_EQ(abc.compare(&abd), -1);
  // In 8-bit text a prefix sorts before the longer text, unlike the 16-bit case below.
  EXPECT_EQ(ab.compare(&abc), -1);
  EXPECT_EQ(abc.compare(&ab), 1);
  NxSubString upper("ABC", 3);
  EXPECT_EQ(abc.compare(&upper), 0);

  const char16_t w1[] = u"ab";
  const char16_t w2[] = u"ABC";
  const char16_t w3[] = u"b";
  // The lengths are in 16-bit units, not bytes. The flag has to be set before comparing, or the
  // views would be taken as 8-bit text.
  NxSubString a(reinterpret_cast<const char*>(w1), 2), b(reinterpret_cast<const char*>(w2), 3),
      c(reinterpret_cast<const char*>(w3), 1);
  for (NxSubString* s : {&a, &b, &c}) s->m_flags |= NxSubString::WideText;
  EXPECT_EQ(a.compare(&b), 0);  // a prefix compares equal in 16-bit text
  EXPECT_LT(a.compare(&c), 0);
  EXPECT_GT(c.compare(&a), 0);
}

TEST_F(SubString, IndexInSet) {
  const char* verbs[] = {"SELECT", "INSERT", "UPDATE"};
  EXPECT_EQ(NxSubString("INSERT", 6).indexInSet(verbs, 3), 1u);
  // A miss returns the number of entries passed in, here 3, which is one past the last valid
  // index.
  EXPECT_EQ(NxSubString("insert", 6).indexInSet(verbs, 3), 3u);
  EXPECT_EQ(NxSubString("insert", 6).indexInSetCi(verbs, 3), 1u);
  EXPECT_EQ(NxSubString("INSERTS", 7).indexInSetCi(verbs, 3), 3u);
  const char16_t w[] = u"update";
  NxSubString wide(reinterpret_cast<const char*>(w), 6);
  wide.m_flags |= NxSubString::WideText;
  EXPECT_EQ(wide.indexInSetCi(verbs, 3), 2u);
  // The width of the text is no obstacle, as the line above shows; the lower case makes this one
  // miss.
  EXPECT_EQ(wide.indexInSet(verbs, 3), 3u);
}

TEST_F(SubString, TrimAndQuotedCopies) {
  NxSubString v("ab \t ", 5);
  // Blanks and tabs at the end are cut by shortening the view from 5 to 2; a view of blanks alone
  // ends up empty.
  v.rightBlankTrim();
  EXPECT_EQ(v.length(), 2u);
  NxSubString blank("   ", 3);
  blank.rightBlankTrim();
  EXPECT_EQ(blank.length(), 0u);

  char out[32];
  EXPECT_STREQ(NxSubString("'it''s'", 7).getCopyUnquoted(out), "it's");
  EXPECT_STREQ(NxSubString("it's", 4).getCopyQuoted(out, '\''), "'it''s'");

  NxString target;
  ASSERT_EQ(target.initialize("x"), NxSuccess);
  ExactBlock quoted("'it''s'");
  // The unquoted text is appended, so the "x" already in the target stays in front.
  EXPECT_EQ(quoted.view().copyQuotedStr(&target), NxSuccess);
  EXPECT_EQ(std::string(target.text(), target.length()), "xit's");
  useCodePage(932);
  ExactBlock lead("'a\x82");  // unterminated, a lead byte last: nothing read behind the view
  EXPECT_EQ(lead.view().copyQuotedStr(&target), NxSuccess);
  EXPECT_EQ(std::string(target.text(), target.length()), "xit'sa\x82");
}

TEST_F(SubString, GetLinesOnlyReadsTheView) {
  struct Case {
    const char* text;
    // Empty lines are dropped, so two CR LF pairs in a row separate just two lines and a text of
    // CR LF alone gives none.
    std::vector<std::string> lines;
  } cases[] = {{"ab\r\n\r\ncd\r\n", {"ab", "cd"}},
               {"ab\r\ncd", {"ab", "cd"}},  // a last line without CR LF is kept
               {"\r\n", {}},
               {"one", {"one"}}};
  for (const auto& c : cases) {
    ExactBlock text(c.text);  // no room for a NUL behind the text
    NxArray array;
    // The lines are new NxString objects; with this flag the array frees them when it goes.
    array.setFlags(NxArray::OwnsObjects);
    ASSERT_EQ(text.view().getLines(&array), NxSuccess);
    ASSERT_EQ(array.count(), c.lines.size()) << c.text;
    for (std::uint32_t i = 0; i < array.count(); ++i) {
      auto* line = static_cast<NxString*>(array.at(i));
      EXPECT_EQ(std::string(line->text(), line->length()), c.lines[i]);
    }
    EXPECT_EQ(text.bytes(), std::string(c.text));
  }
}

TEST_F(SubString, GetLinesReportsExhaustedMemory) {
  ExactBlock text("a\r\nb\r\nc");
  // Lets a later allocation fail on each round until a run gets through with all three lines. A
  // failed run may leave some lines in the array, but not the full number.
  for (std::uint32_t n = 1; n <= 6; ++n) {
    NxArray array;
    array.setFlags(NxArray::OwnsObjects);
    ramTestFailNth(n);
    NxStatus status = text.view().getLines(&array);
    // Switched off before the checks, so that an allocation made by them cannot fail in its place.
    ramTestFailNth(0);
    if (status == NxSuccess) {
      EXPECT_EQ(array.count(), 3u);
      break;
    }
    EXPECT_LT(array.count(), 3u);
  }
}

}  // namespace
