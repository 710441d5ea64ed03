// One parse of an NxParser (not exported): the parse stack, the open choices, and the two passes.
//
// The first pass searches the state network for a way through the whole text without building
// anything: at every state where the token leaves more than one distinct alternative it records
// a choice, and when a way fails it goes back to the newest choice and tries its next
// alternative. Choices stay open until the text is accepted, so a later failure can still undo an
// earlier decision. Stack entries are shared between the live stack and the choices that saved
// it (counted references), so going back restores the stack as it was without copying it.
//
// The second pass walks the same way again, taking the recorded decisions at the choice points,
// and builds the tree, calling ReductProc for each completed production.
#pragma once

#include <cstdint>

#include "extras/grammar_compile.h"
#include "extras/grammar_lexer.h"
#include "extras/grammar_parser.h"

// One entry of the parse stack: the production being parsed and where to go when it is complete.
class NxParseStackNode : public NxObject {
 public:
  // Takes one reference to `below` (may be null). In the second pass `saved` is the caller's
  // node under construction and `savedLast` its last child; the entry owns `saved`.
  NxParseStackNode(NxParseState* returnState, std::int16_t number, NxParseStackNode* below,
                   NxReduction* saved = nullptr, NxReduction* savedLast = nullptr);
  NxParseStackNode(const NxParseStackNode&) = delete;
  NxParseStackNode& operator=(const NxParseStackNode&) = delete;
  ~NxParseStackNode() override;

  static NxParseStackNode* hold(NxParseStackNode* node) {
    if (node != nullptr) ++node->m_references;
    return node;
  }
  // Drops one reference; entries no longer referenced go, with those below them that nothing
  // else holds.
  static void release(NxParseStackNode* node);

  NxParseState* m_returnState;
  std::int16_t m_number;
  NxParseStackNode* m_below;
  NxReduction* m_saved;
  NxReduction* m_savedLast;
  std::uint32_t m_references = 1;
};

// One open choice of the first pass.
class NxBacktrackPosition : public NxObject {
 public:
  // Holds a reference to the stack top; the lexer's place is saved by the caller into m_lexer.
  NxBacktrackPosition(NxParseStackNode* stackTop, NxParseState* state, std::uint32_t progress,
                      NxBacktrackPosition* previous);
  NxBacktrackPosition(const NxBacktrackPosition&) = delete;
  NxBacktrackPosition& operator=(const NxBacktrackPosition&) = delete;
  // Releases the stack top; the older choices are not destroyed (see NxParseRun).
  ~NxBacktrackPosition() override;

  NxLexerPosition m_lexer;
  NxParseStackNode* m_stackTop;
  NxParseState* m_state;
  std::uint32_t m_progress;     // tokens read when the choice was made
  std::uint32_t m_counter = 0;  // the alternative being tried
  NxBacktrackPosition* m_previous;
};

class NxParseRun {
 public:
  NxParseRun(NxParser& parser, NxLexer& lexer);
  NxParseRun(const NxParseRun&) = delete;
  NxParseRun& operator=(const NxParseRun&) = delete;
  ~NxParseRun();

  // Both passes; on a text that does not fit, FailProc is told where.
  NxStatus run(NxReduction** tree);

 private:
  enum Outcome { Accepted, Rejected, NoMemory };
  Outcome search();
  bool backtrack(NxParseStackNode** top, NxParseState** state, std::uint32_t* progress,
                 std::uint32_t* skip);
  void noteFailure(NxParseStackNode* top, NxParseState* state, std::uint32_t progress);
  NxStatus build(NxReduction** tree);
  void report();
  void dropChoices();

  NxParser& m_parser;
  NxGrammar& m_grammar;
  NxLexer& m_lexer;
  NxParseState m_accept;
  NxLexerPosition m_start;
  NxBacktrackPosition* m_choices = nullptr;  // newest first
  GrammarBuffer<std::uint32_t> m_decisions;
  std::uint64_t m_work = 0;  // transitions examined by the search
  std::uint32_t m_farthest = 0;
  bool m_noMemory = false;
  // The failure that came furthest.
  bool m_failed = false;
  std::uint32_t m_failProgress = 0;
  std::int16_t m_failCode = 0;
  char* m_failText = nullptr;
  NxParseState* m_failState = nullptr;
  NxParseStackNode* m_failTop = nullptr;
};
