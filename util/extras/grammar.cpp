/*
 * Turns a packed block of production texts into a chain of linked productions that a parser can
 * follow. compile drives the work: readBlock appends the new productions, build links and checks
 * the whole chain and has its states made, and findGoal picks the start symbol. The steps leave
 * the reason for a failure in m_error, and compile posts it through fail. m_built and m_damaged
 * record how far compilation got, which decides whether changeGoal or another block can still
 * help.
 */
#include "extras/grammar.h"

#include <cstring>

#include "text/but.h"
#include "errors/err.h"
#include "extras/grammar_compile.h"
#include "extras/grammar_lexer.h"

namespace {

constexpr std::int16_t kFirstProductionNumber = 1000;
constexpr std::uint16_t kFirstKeywordNumber = GRAMMAR_CODE_LAST_FIXED + 1;
constexpr std::uint16_t kLastKeywordNumber = kFirstProductionNumber - 1;

// Calls `visit` for every item of the alternatives that start at `head`, those inside brackets
// included, until it fails.
template <typename Visit>
NxStatus forEachElement(NxBNFElement* head, Visit&& visit) {
  for (NxBNFElement* alternative = head; alternative != nullptr;) {
    for (NxBNFElement* e = alternative; e != nullptr;) {
      if (visit(e) != NxSuccess) return NxFailure;
      NxBNFElement* inner = nullptr;
      if (e->getContains(&inner) == NxSuccess && forEachElement(inner, visit) != NxSuccess) {
        return NxFailure;
      }
      // The getter writes null at the end of the chain even as it reports failure, and that ends
      // the loop. The other chain walks here rely on it too.
      e->getNextSequential(&e);
    }
    alternative->getNextAlternation(&alternative);
  }
  return NxSuccess;
}

}  // namespace

void grammarSetText(char (&field)[64], const char* text) {
  strCopy(field, sizeof field, text != nullptr ? text : "");
}

NxGrammar::NxGrammar() = default;

NxGrammar::NxGrammar(const void* packedGrammar, NxKeywordList* keywords, std::size_t size)
    : m_keywords(keywords) {
  compile(packedGrammar, size);
}

NxGrammar::NxGrammar(const resourceElement* grammar, unsigned short count, NxKeywordList* keywords)
    : m_keywords(keywords) {
  compile(grammar, count);
}

NxGrammar::~NxGrammar() {
  // Destroys the whole chain, and with it the production m_goal points to. The keyword list is not
  // owned and stays.
  delete m_productions;
  ramFree(m_goalName);
}

NxStatus NxGrammar::fail(std::uint16_t message) {
  m_error.message = message;
  if (message == GRAMMAR_MSG_NO_MEMORY) {
    NxErrorKeeper::addMemoryError();
  } else {
    errPostMessage(message) << m_error.entry << m_error.line << m_error.column << m_error.text
                            << m_error.other << m_error.number;
  }
  return NxFailure;
}

NxStatus NxGrammar::compile(const resourceElement* grammar, unsigned short count) {
  unsigned char* block = nullptr;
  std::size_t size = 0;
  if (packResourceElements(grammar, count, &block, &size) != NxSuccess) {
    m_ok = 0;
    m_error = NxGrammarError{};
    return fail(GRAMMAR_MSG_BLOCK_TOO_LARGE);
  }
  NxStatus status = compile(block, size);
  ramFree(block);
  return status;
}

NxStatus NxGrammar::compile(const void* packedGrammar, std::size_t size) {
  m_ok = 0;
  m_built = false;
  m_error = NxGrammarError{};
  if (m_damaged) return fail(GRAMMAR_MSG_DAMAGED);
  std::size_t exact = 0;
  if (packedBlockSize(packedGrammar, size, &exact) != NxSuccess) {
    m_error.number = static_cast<std::uint32_t>(exact);
    return fail(GRAMMAR_MSG_BAD_BLOCK);
  }
  if (exact <= 1) return fail(GRAMMAR_MSG_EMPTY_BLOCK);
  // Keywords are written in the grammar exactly as they stand in the list; the parsed text may
  // spell them in any case.
  if (m_keywords != nullptr) m_keywords->setExactMatch(true);
  NxStatus status = readBlock(static_cast<const unsigned char*>(packedGrammar));
  if (status != NxSuccess) {
    // Entries read before the bad one are already in the chain. If entry 3 fails, 1 and 2 stay,
    // and a later block would extend an incomplete grammar, so compile refuses from now on.
    m_damaged = true;
  } else {
    status = build();
  }
  // Has to run after a failure too, which is why the status is kept and not returned at once.
  if (m_keywords != nullptr) m_keywords->setExactMatch(false);
  if (status != NxSuccess) return fail(m_error.message);
  // Set before the goal search, so that changeGoal can still make the grammar OK when only the
  // start production was missing.
  m_built = true;
  if (findGoal() != NxSuccess) return fail(m_error.message);
  m_ok = 1;
  return NxSuccess;
}

NxStatus NxGrammar::readBlock(const unsigned char* block) {
  NxProduction* last = nullptr;
  for (NxProduction* p = m_productions; p != nullptr; p->getNextProduction(&p)) last = p;
  const char* text = nullptr;
  std::uint16_t number = 0;
  std::uint32_t entry = 0;
  for (const unsigned char* at = block; (at = packedNextEntry(at, &text, &number)) != nullptr;) {
    m_error.entry = ++entry;
    if (number < static_cast<std::uint16_t>(kFirstProductionNumber) || number > 0x7FFF) {
      m_error.line = 1;
      m_error.column = 1;
      m_error.number = number;
      m_error.message = GRAMMAR_MSG_PRODUCTION_NUMBER;
      return NxFailure;
    }
    auto* production = new NxProduction;
    if (production == nullptr || production->getStartState() == nullptr) {
      delete production;
      m_error.message = GRAMMAR_MSG_NO_MEMORY;
      return NxFailure;
    }
    production->setNumber(static_cast<std::int16_t>(number));
    production->m_entry = entry;
    if (grammarReadProduction(text, entry, m_keywords, production, &m_error) != NxSuccess) {
      delete production;
      return NxFailure;
    }
    if (last == nullptr) {
      m_productions = production;
    } else {
      last->setNextProduction(production);
    }
    last = production;
  }
  // Drops the entry count, so that a failure in a later step does not name the last entry read.
  m_error = NxGrammarError{};
  return NxSuccess;
}

NxStatus NxGrammar::build() {
  // Covers the whole chain, not just the new block, because a production read earlier may name one
  // that only this block defines. resolve comes first so that the later steps get a chain with its
  // names linked.
  if (resolve() != NxSuccess || checkKeywords() != NxSuccess ||
      grammarAnalyse(m_productions, &m_error) != NxSuccess ||
      grammarBuildStates(m_productions, &m_error) != NxSuccess) {
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus NxGrammar::resolve() {
  for (NxProduction* p = m_productions; p != nullptr; p->getNextProduction(&p)) {
    NxBNFElement* head = nullptr;
    p->getCompiledProduction(&head);
    NxStatus status = forEachElement(head, [&](NxBNFElement* e) {
      const char* name = e->getTokenStringPtr();
      // Only an identifier item that has text, is not marked identifier-only and starts with a to
      // z names a production: select-list is looked up, Select is not.
      if (e->getTokenType() != GRAMMAR_CODE_IDENTIFIER || name == nullptr ||
          e->isIdentifierOnly() || name[0] < 'a' || name[0] > 'z') {
        return NxSuccess;
      }
      NxProduction* target = m_productions;
      while (target != nullptr && std::strcmp(target->getName(), name) != 0) {
        target->getNextProduction(&target);
      }
      // A null target is stored as well, which clears a link left by an earlier compilation. Among
      // equal names the first production in the chain wins.
      e->setNonTerminal(target);
      if (target != nullptr) return NxSuccess;
      m_error.message = GRAMMAR_MSG_UNDEFINED;
      m_error.entry = p->m_entry;
      m_error.line = e->m_line;
      m_error.column = e->m_column;
      grammarSetText(m_error.text, name);
      grammarSetText(m_error.other, p->getName());
      return NxFailure;
    });
    if (status != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}

NxStatus NxGrammar::checkKeywords() {
  if (m_keywords == nullptr || m_keywords->block() == nullptr) return NxSuccess;
  const char* text = nullptr;
  std::uint16_t number = 0;
  for (const unsigned char* at = m_keywords->block();
       (at = packedNextEntry(at, &text, &number)) != nullptr;) {
    if (number < kFirstKeywordNumber || number > kLastKeywordNumber) {
      m_error.message = GRAMMAR_MSG_KEYWORD_NUMBER;
      m_error.number = number;
      grammarSetText(m_error.text, text);
      return NxFailure;
    }
  }
  return NxSuccess;
}

NxStatus NxGrammar::findGoal() {
  const char* name = m_goalName != nullptr ? m_goalName : "goal";
  NxProduction* p = m_productions;
  while (p != nullptr && std::strcmp(p->getName(), name) != 0) p->getNextProduction(&p);
  if (p == nullptr) {
    m_error = NxGrammarError{};
    m_error.message = GRAMMAR_MSG_NO_GOAL;
    grammarSetText(m_error.text, name);
    return NxFailure;
  }
  m_goal = p;
  return NxSuccess;
}

NxStatus NxGrammar::changeGoal(const char* name) {
  if (name == nullptr) return NxFailure;
  // Copied before the old name is freed, so that running out of memory leaves the old goal in
  // force and the old name itself may be passed in.
  char* copy = ramAllocStr(name);
  if (copy == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  ramFree(m_goalName);
  m_goalName = copy;
  NxProduction* previous = m_goal;
  // findGoal overwrites m_error when it fails, so the result of the last compilation is put aside
  // and restored below.
  NxGrammarError kept = m_error;
  if (findGoal() != NxSuccess) {
    // The three zeros stand for entry, line and column, so that the name lands in the same insert
    // as in fail.
    errPostMessage(GRAMMAR_MSG_NO_GOAL) << 0u << 0u << 0u << m_error.text;
    m_goal = previous;
    m_error = kept;
    return NxFailure;
  }
  // A grammar that has a production query but none named goal ends with m_built true and m_ok 0;
  // changeGoal with query then makes it OK. When build failed, m_built is false and m_ok stays 0.
  if (m_built) {
    m_ok = 1;
    m_error = NxGrammarError{};
  }
  return NxSuccess;
}

NxProduction* NxGrammar::findProduction(std::int16_t number) const {
  NxProduction* p = m_productions;
  while (p != nullptr && p->getNumber() != number) p->getNextProduction(&p);
  return p;
}
