/*
 * Owns a keyword list and the grammar compiled against it, and runs parses with them. Both forms
 * of init end in adopt, which replaces the previous pair and sets m_ok; parse refuses to start
 * until that has succeeded. Quote characters and valid character sets are kept apart from the
 * grammar, so they outlast a new init and are applied to a new lexer for each parse.
 */
#include "extras/grammar_parser.h"

#include "errors/err.h"
#include "extras/grammar_owned.h"
#include "extras/grammar_parse_run.h"

NxParser::NxParser() = default;

NxParser::NxParser(const void* packedGrammar, const void* packedKeywords, std::size_t grammarSize,
                   std::size_t keywordsSize) {
  // The status is dropped here, so a caller learns of a failure through m_ok.
  init(packedGrammar, packedKeywords, grammarSize, keywordsSize);
}

NxParser::NxParser(const resourceElement* grammar, unsigned short grammarCount,
                   const resourceElement* keywords, unsigned short keywordCount) {
  init(grammar, grammarCount, keywords, keywordCount);
}

NxParser::~NxParser() {
  clear();
  ramFree(m_validFirst);
  ramFree(m_validMiddle);
  ramFree(m_valid);
}

void NxParser::clear() {
  // The grammar refers to the keyword list, so it goes first.
  delete m_grammar;
  delete m_keywords;
  m_grammar = nullptr;
  m_keywords = nullptr;
  m_ok = 0;
}

// Takes ownership of both objects on every path. A null argument means an allocation failed
// earlier; the one that was made, if any, is destroyed here.
NxStatus NxParser::adopt(NxKeywordList* keywords, NxGrammar* grammar) {
  clear();
  if (keywords == nullptr || grammar == nullptr) {
    NxErrorKeeper::addMemoryError();
    delete grammar;
    delete keywords;
    return NxFailure;
  }
  // A grammar that is not OK is kept with its keyword list: changeGoal may still name its start
  // symbol.
  m_keywords = keywords;
  m_grammar = grammar;
  m_ok = grammar->isOK() ? 1 : 0;
  return m_ok ? NxSuccess : NxFailure;
}

NxStatus NxParser::init(const void* packedGrammar, const void* packedKeywords,
                        std::size_t grammarSize, std::size_t keywordsSize) {
  std::size_t exact = 0;
  // Also finds the exact size, so the keyword list gets a real length even when the caller gave
  // NxPackedUnbounded. Null keywords skip the check and give an empty list.
  if (packedKeywords != nullptr &&
      packedBlockSize(packedKeywords, keywordsSize, &exact) != NxSuccess) {
    // A failed init leaves the parser empty instead of keeping the old grammar.
    clear();
    errPostMessage(GRAMMAR_MSG_BAD_BLOCK) << 0u << 0u << 0u << ""
                                          << "" << static_cast<std::uint32_t>(exact);
    return NxFailure;
  }
  auto* keywords =
      packedKeywords != nullptr ? new NxKeywordList(packedKeywords, exact) : new NxKeywordList;
  if (keywords != nullptr && !keywords->isOK()) {
    // The block was sound: its copy could not be made.
    delete keywords;
    keywords = nullptr;
  }
  // Without keywords no grammar is made, and adopt turns the null into a memory error.
  NxGrammar* grammar =
      keywords != nullptr ? new NxGrammar(packedGrammar, keywords, grammarSize) : nullptr;
  return adopt(keywords, grammar);
}

NxStatus NxParser::init(const resourceElement* grammar, unsigned short grammarCount,
                        const resourceElement* keywords, unsigned short keywordCount) {
  unsigned char* block = nullptr;
  std::size_t size = 0;
  if (packResourceElements(keywords, keywordCount, &block, &size) != NxSuccess) {
    clear();
    errPostMessage(GRAMMAR_MSG_BLOCK_TOO_LARGE);
    return NxFailure;
  }
  auto* list = new NxKeywordList(block, size);
  ramFree(block);
  if (list != nullptr && !list->isOK()) {
    delete list;
    list = nullptr;
  }
  NxGrammar* compiled = list != nullptr ? new NxGrammar(grammar, grammarCount, list) : nullptr;
  return adopt(list, compiled);
}

void NxParser::setLiteralQuoteChars(std::uint16_t q1, std::uint16_t q2, std::uint16_t q3) {
  m_quoteCharsSet = 1;
  m_quoteChars[0] = q1;
  m_quoteChars[1] = q2;
  m_quoteChars[2] = q3;
}

NxStatus NxParser::setValidFirstChars(const char* chars) {
  return grammarCopyText(&m_validFirst, chars);
}

NxStatus NxParser::setValidMiddleChars(const char* chars) {
  return grammarCopyText(&m_validMiddle, chars);
}

NxStatus NxParser::setValidChars(const char* chars) { return grammarCopyText(&m_valid, chars); }

NxStatus NxParser::changeGoal(const char* name) {
  if (m_grammar == nullptr) return NxFailure;
  NxStatus status = m_grammar->changeGoal(name);
  // Set again whatever the status, since a new goal can change whether the grammar is usable.
  m_ok = m_grammar->isOK() ? 1 : 0;
  return status;
}

NxStatus NxParser::parse(const unsigned char* text, NxReduction** tree) {
  if (tree == nullptr) return NxFailure;
  *tree = nullptr;
  if (!isOK() || text == nullptr) return NxFailure;
  NxLexer lexer(text, m_keywords);
  if (m_quoteCharsSet) lexer.setQuoteChars(m_quoteChars[0], m_quoteChars[1], m_quoteChars[2]);
  // One text set is enough to hand over all three; those not set are passed as null.
  if ((m_validFirst != nullptr || m_validMiddle != nullptr || m_valid != nullptr) &&
      lexer.setValidChars(m_validFirst, m_validMiddle, m_valid) != NxSuccess) {
    return NxFailure;
  }
  std::int16_t code;
  const char* first;
  // Loads the first token, because both passes begin by peeking at the current one.
  // GRAMMAR_CODE_NONE is let through so that the failure is reported by the run.
  if (lexer.nextToken(&code, &first) != NxSuccess && code != GRAMMAR_CODE_NONE) return NxFailure;
  // A first token that cannot be mapped fails the search at once, and FailProc is told.
  NxParseRun run(*this, lexer);
  return run.run(tree);
}

NxReduction* NxParser::ReductProc(std::int16_t number, NxReduction* children) {
  auto* node = new NxReduction(number, nullptr);
  if (node == nullptr) {
    // The children belong to this method once passed in, so they are destroyed on failure too. The
    // flag tells the build pass that this null means no memory.
    NxReduction::deleteChain(children);
    m_noMemory = true;
    return nullptr;
  }
  for (NxReduction* child = children; child != nullptr; child->getNextSibling(&child)) {
    child->setParent(node);
  }
  node->setChild(children);
  return node;
}

int NxParser::FailProc(std::int16_t tokenCode, const unsigned char* tokenText,
                       std::int16_t productionNumber, const unsigned char* productionName,
                       NxStateTransition* expected) {
  // Stops the report after the first call, which is for the outermost production.
  return 1;
}
