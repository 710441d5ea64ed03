// The grammar-driven parser.
//
// An NxParser owns a keyword list and a grammar compiled with it (grammar.h) and parses texts
// into trees of NxReduction nodes (grammar_tree.h). A caller derives from it to give the tree its
// meaning: ReductProc is called for every production of the parse, and FailProc is told where a
// parse failed.
//
// A parse accepts exactly the texts the grammar describes. Where alternatives overlap, the parser
// tries them in the order the grammar writes them (an optional part or a repetition before
// leaving it out, a production's earlier alternative before a later one) and takes the first way
// through that fits the whole text; it first finds that way without building anything, then
// builds the tree along it, so ReductProc is called once for each production of the final parse,
// in input order, and never for an attempt that was abandoned, nor for a text that fails. The
// search for a way through is bounded: a text whose search would examine more than
// NxParserWorkBase + NxParserWorkPerToken * (tokens read) transitions fails as if it did not fit,
// so that no grammar and no text can keep a parse going for long.
//
// A parser has no lock: its grammar is only read while it parses, so parsers are independent, but
// one parser serves one thread at a time (each parse takes the parser's lexer settings as it
// starts).
#pragma once

#include <cstddef>
#include <cstdint>

#include "extras/grammar.h"
#include "extras/grammar_tree.h"

// The bound of a parse's search for its way through the grammar, in transitions examined.
constexpr std::uint32_t NxParserWorkBase = 1000000;
constexpr std::uint32_t NxParserWorkPerToken = 10000;

class DRVUTIL_API NxParser : public NxObject {
 public:
  // No grammar, no keyword list; not OK.
  NxParser();
  // Makes the keyword list from the keyword block (null: no keywords) and the grammar from the
  // grammar block with it; the sizes bound every read of the blocks (grammar_packed.h). isOK
  // tells whether the grammar compiled.
  NxParser(const void* packedGrammar, const void* packedKeywords,
           std::size_t grammarSize = NxPackedUnbounded,
           std::size_t keywordsSize = NxPackedUnbounded);
  // The same from arrays, which are packed first.
  NxParser(const resourceElement* grammar, unsigned short grammarCount,
           const resourceElement* keywords, unsigned short keywordCount);
  NxParser(const NxParser&) = delete;
  NxParser& operator=(const NxParser&) = delete;
  ~NxParser() override;

  // Replace the grammar and the keyword list (the old ones are destroyed) as the constructors
  // make them. NxSuccess when the new grammar is OK; otherwise the parser is not OK and the
  // compilation's message has been posted (grammar.h). A grammar that compiled but lacks its
  // start production is kept, so that changeGoal can name one; a keyword block that cannot be
  // read leaves the parser with neither.
  NxStatus init(const void* packedGrammar, const void* packedKeywords,
                std::size_t grammarSize = NxPackedUnbounded,
                std::size_t keywordsSize = NxPackedUnbounded);
  NxStatus init(const resourceElement* grammar, unsigned short grammarCount,
                const resourceElement* keywords, unsigned short keywordCount);

  bool isOK() const { return m_ok != 0; }
  NxGrammar* getGrammar() const { return m_grammar; }

  // The three quote characters of the texts parsed from now on (0, 0, 0: no literals). Without
  // this call the apostrophe, the double quote and the back quote.
  void setLiteralQuoteChars(std::uint16_t q1, std::uint16_t q2, std::uint16_t q3);
  // Characters that start identifiers, that continue them, and that do both, in the texts parsed
  // from now on (each replaces the earlier set; null clears it). NxFailure when memory runs out.
  NxStatus setValidFirstChars(const char* chars);
  NxStatus setValidMiddleChars(const char* chars);
  NxStatus setValidChars(const char* chars);

  // Makes another production the start symbol (NxGrammar::changeGoal) and takes the grammar's OK
  // flag again. NxFailure when the parser has no grammar or none has that name.
  NxStatus changeGoal(const char* name);

  // Parses the NUL-terminated text. NxSuccess with the root of the tree in *tree (the caller owns
  // it; null when ReductProc gave no node for the start production); NxFailure with *tree null
  // when the parser is not OK, the text does not fit the grammar (FailProc has been told where),
  // or memory runs out. Nothing is posted.
  NxStatus parse(const unsigned char* text, NxReduction** tree);

  // Called for each production of the parse, once its part of the text is complete, with its
  // number and the chain of its children in input order (null when it matched nothing). The
  // children are handed over: the override keeps them in the node it returns, or destroys them
  // (NxReduction::deleteChain). Its result is the node that stands for the production (a single
  // node), or null to leave the production out of the tree. The default makes a node with the
  // production's number, no text, and the children.
  virtual NxReduction* ReductProc(std::int16_t number, NxReduction* children);

  // Called when a parse fails, at the place where the text stopped fitting the grammar (the token
  // that came furthest): once for each production being parsed there, from the outermost inwards,
  // until it returns non-zero. `expected` is the first of the transitions that state offered (the
  // list of what could have come; null when only a default was open). A token the lexer could not
  // map comes with code 0 and its text. The default returns 1.
  virtual int FailProc(std::int16_t tokenCode, const unsigned char* tokenText,
                       std::int16_t productionNumber, const unsigned char* productionName,
                       NxStateTransition* expected);

 private:
  friend class NxParseRun;
  void clear();
  NxStatus adopt(NxKeywordList* keywords, NxGrammar* grammar);

  std::uint32_t m_ok = 0;
  NxGrammar* m_grammar = nullptr;
  NxKeywordList* m_keywords = nullptr;
  std::uint32_t m_quoteCharsSet = 0;
  std::uint16_t m_quoteChars[3] = {'\'', '"', '`'};
  char* m_validFirst = nullptr;
  char* m_validMiddle = nullptr;
  char* m_valid = nullptr;
  bool m_noMemory = false;  // the default ReductProc could not make a node
};
