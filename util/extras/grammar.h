// Grammars for the grammar-driven parser: the notation, the compiled grammar and its compilation.
//
// A grammar is a packed block (grammar_packed.h) of production texts with their production
// numbers. Each text reads
//
//   name ::= alternative { | alternative }
//
// where the name is a word of lower-case letters and hyphens and "::=" may be written with blanks
// between its three characters. An alternative is a sequence of one or more items:
//   { alternatives }   the alternatives once; followed by * any number of times, by + at least once
//   [ alternatives ]   the alternatives or nothing
//   a keyword of the keyword list, written exactly as it stands there: that keyword
//   a word of lower-case letters and hyphens: the production of that name (defined anywhere in
//     the grammar), except the reserved words "alphanum" (any identifier), "number" (any
//     integer), "literal-contents" (the whole contents of a quoted literal) and
//     "literal-quote-char" (a literal's opening or closing quote, whatever its character)
//   ~word              an identifier spelled so, without regard to case (also a keyword's word)
//   \token             that token as a terminal, so that \[ stands for the character "[" (and
//                      \word for the keyword, or else the identifier, of that spelling)
//   any other token    that character or number as a terminal (a number matches any number)
// Quote characters are ordinary characters in grammar text. A "-" belongs to the word it is
// written in ("select-list"); standing alone it is the minus character.
//
// The start symbol is the production named "goal", or the one changeGoal names. Production
// numbers are 1000 to 32767 and keyword numbers 42 to 999, so that the parse tree tells
// productions from tokens by the number alone (grammar_tree.h).
//
// Compilation refuses, with a message that names the entry of the block, the line and column in
// its text and what is wrong: a text that does not follow the notation, brackets nested deeper
// than NxGrammarMaxNesting, a name no production defines, a production number or keyword number
// outside its range, a left-recursive production (one that can reach itself without reading a
// token), a repeated group that can match empty input, and a grammar without its start
// production. The message is posted on the calling thread's error list (when it has one) and
// kept in the grammar (compileError). Nothing is left half-built: a grammar that is not OK
// parses nothing.
//
// What the notation can say and the parser takes: every production may match empty input;
// alternatives may overlap in any way, and the parser (grammar_parser.h) tries them in the order
// written until the whole text fits.
//
// A grammar is compiled when it is constructed (or by compile) and is only read while texts are
// parsed; it has no lock. Destroying it destroys its productions with their elements, FIRST
// lists and states.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extras/grammar_keywords.h"
#include "extras/grammar_states.h"

class NxProduction;

// How deep brackets may be nested in one production text.
constexpr std::uint32_t NxGrammarMaxNesting = 64;

// Message numbers of the grammar compilation (resources/drvutil.txt).
enum NxGrammarMessage : std::uint16_t {
  GRAMMAR_MSG_NAME_EXPECTED = 2600,
  GRAMMAR_MSG_DEFINES_EXPECTED = 2601,
  GRAMMAR_MSG_UNKNOWN_WORD = 2602,
  GRAMMAR_MSG_UNEXPECTED = 2603,
  GRAMMAR_MSG_NOT_CLOSED = 2604,
  GRAMMAR_MSG_EMPTY_ALTERNATIVE = 2605,
  GRAMMAR_MSG_TOO_DEEP = 2606,
  GRAMMAR_MSG_BAD_CHARACTER = 2607,
  GRAMMAR_MSG_WORD_EXPECTED = 2608,
  GRAMMAR_MSG_RESERVED_NAME = 2609,
  GRAMMAR_MSG_PRODUCTION_NUMBER = 2610,
  GRAMMAR_MSG_UNDEFINED = 2611,
  GRAMMAR_MSG_LEFT_RECURSIVE = 2612,
  GRAMMAR_MSG_EMPTY_REPEAT = 2613,
  GRAMMAR_MSG_KEYWORD_NUMBER = 2614,
  GRAMMAR_MSG_NO_GOAL = 2615,
  GRAMMAR_MSG_EMPTY_BLOCK = 2616,
  GRAMMAR_MSG_BAD_BLOCK = 2617,
  GRAMMAR_MSG_DAMAGED = 2618,
  GRAMMAR_MSG_BLOCK_TOO_LARGE = 2619,
  GRAMMAR_MSG_NO_MEMORY = 30190
};

// Where and why a compilation failed. Numbers that do not apply are 0, texts empty.
struct NxGrammarError {
  std::uint16_t message = 0;  // 0: no failure
  std::uint32_t entry = 0;    // the entry of the block, from 1
  std::uint32_t line = 0;     // in the entry's text, from 1
  std::uint32_t column = 0;   // byte in the line, from 1
  std::uint32_t number = 0;   // a number the message names
  char text[64] = {};         // the token or name the message names, cut to fit
  char other[64] = {};        // a second one
};

enum BracketType : std::uint32_t {
  BRACKET_NONE = 0,      // a single terminal or non-terminal
  BRACKET_OPTIONAL = 1,  // [ ]
  BRACKET_GROUP = 2      // { }
};

enum ClosureType : std::uint32_t {
  CLOSURE_NONE = 0,
  CLOSURE_ZERO_OR_MORE = 1,  // *
  CLOSURE_ONE_OR_MORE = 2    // +
};

// One node of a FIRST list: a token that can begin a production. A node without text for an
// identifier stands for every identifier.
class DRVUTIL_API NxTokenNode : public NxObject {
 public:
  // Copies the text; a copy that cannot be made leaves none (check getTokenString).
  NxTokenNode(std::int16_t code, const char* text);
  // A copy of the whole list.
  explicit NxTokenNode(const NxTokenNode* list);
  NxTokenNode(const NxTokenNode&) = delete;
  NxTokenNode& operator=(const NxTokenNode&) = delete;
  // Frees the text and destroys the rest of the list.
  ~NxTokenNode() override;

  // Adds a token unless the list already stands for it (same code, and for an identifier the same
  // text regardless of case, or a node without text); a new identifier node without text replaces
  // the identifier nodes with texts. New nodes go behind the first node. NxFailure when memory
  // runs out.
  NxStatus addToList(std::int16_t code, const char* text);
  // Adds every node of another list.
  NxStatus addToList(const NxTokenNode* list);

  NxTokenNode* nextNode() const { return m_next; }
  std::int16_t getTokenType() const { return m_code; }
  const char* getTokenString() const { return m_text; }

 private:
  std::int16_t m_code;
  char* m_text = nullptr;
  NxTokenNode* m_next = nullptr;
};

// One item of a compiled alternative. The items of an alternative are chained by the sequential
// links, the alternatives of one choice by the alternation links of their first items; a bracket
// item holds its alternatives under `contains`. Each item owns its next alternation, its next
// sequential item and its contents.
class DRVUTIL_API NxBNFElement : public NxObject {
 public:
  NxBNFElement() = default;
  NxBNFElement(const NxBNFElement&) = delete;
  NxBNFElement& operator=(const NxBNFElement&) = delete;
  // Destroys everything the item owns, iteratively.
  ~NxBNFElement() override;

  BracketType getBracket() const { return m_bracket; }
  NxStatus setBracket(BracketType bracket) {
    m_bracket = bracket;
    return NxSuccess;
  }
  ClosureType getClosure() const { return m_closure; }
  NxStatus setClosure(ClosureType closure) {
    m_closure = closure;
    return NxSuccess;
  }
  std::int16_t getTokenType() const { return m_code; }
  NxStatus setTokenType(std::int16_t code) {
    m_code = code;
    return NxSuccess;
  }
  bool isIdentifierOnly() const { return m_identifierOnly != 0; }
  void setIdentifierOnly(bool only) { m_identifierOnly = only ? 1 : 0; }
  // Copies the text into the buffer of `size` bytes, cut to fit; NxFailure when there is no text
  // or no room.
  NxStatus getTokenString(char* buffer, std::size_t size) const;
  const char* getTokenStringPtr() const { return m_text; }
  // Copies the text (null clears it); NxFailure when memory runs out.
  NxStatus setTokenString(const char* text);

  // The links report NxFailure when empty.
  NxStatus getPrevAlternation(NxBNFElement** out) const { return link(m_prevAlternation, out); }
  NxStatus getNextAlternation(NxBNFElement** out) const { return link(m_nextAlternation, out); }
  NxStatus getPrevSequential(NxBNFElement** out) const { return link(m_prevSequential, out); }
  NxStatus getNextSequential(NxBNFElement** out) const { return link(m_nextSequential, out); }
  NxStatus getContains(NxBNFElement** out) const { return link(m_contains, out); }
  NxStatus getContainedBy(NxBNFElement** out) const { return link(m_containedBy, out); }
  NxStatus getNonTerminal(NxProduction** out) const {
    *out = m_nonTerminal;
    return m_nonTerminal != nullptr ? NxSuccess : NxFailure;
  }
  // Plain setters; the owning links (next alternation, next sequential, contains) take ownership.
  NxStatus setPrevAlternation(NxBNFElement* e) { return set(m_prevAlternation, e); }
  NxStatus setNextAlternation(NxBNFElement* e) { return set(m_nextAlternation, e); }
  NxStatus setPrevSequential(NxBNFElement* e) { return set(m_prevSequential, e); }
  NxStatus setNextSequential(NxBNFElement* e) { return set(m_nextSequential, e); }
  NxStatus setContains(NxBNFElement* e) { return set(m_contains, e); }
  NxStatus setContainedBy(NxBNFElement* e) { return set(m_containedBy, e); }
  NxStatus setNonTerminal(NxProduction* production) {
    m_nonTerminal = production;
    return NxSuccess;
  }
  // Append to the end of this item's sequential or alternation chain, linking both ways.
  void addSequential(NxBNFElement* e);
  void addAlternation(NxBNFElement* e);

  // Where the item was written, for messages.
  std::uint32_t m_line = 0;
  std::uint32_t m_column = 0;
  // Set by the compilation: the item can match empty input.
  bool m_nullable = false;

 private:
  static NxStatus link(NxBNFElement* value, NxBNFElement** out) {
    *out = value;
    return value != nullptr ? NxSuccess : NxFailure;
  }
  static NxStatus set(NxBNFElement*& field, NxBNFElement* value) {
    field = value;
    return NxSuccess;
  }

  BracketType m_bracket = BRACKET_NONE;
  ClosureType m_closure = CLOSURE_NONE;
  std::int16_t m_code = 0;
  std::uint32_t m_identifierOnly = 0;
  char* m_text = nullptr;
  NxBNFElement* m_prevAlternation = nullptr;
  NxBNFElement* m_nextAlternation = nullptr;
  NxBNFElement* m_prevSequential = nullptr;
  NxBNFElement* m_nextSequential = nullptr;
  NxBNFElement* m_contains = nullptr;
  NxBNFElement* m_containedBy = nullptr;
  NxProduction* m_nonTerminal = nullptr;
};

// One production of a grammar. Productions are chained in block order; each owns the rest of the
// chain, its compiled alternatives, its FIRST list and its states.
class DRVUTIL_API NxProduction : public NxObject {
 public:
  // A production without name or number, with a fresh start state (check getStartState).
  NxProduction();
  NxProduction(const NxProduction&) = delete;
  NxProduction& operator=(const NxProduction&) = delete;
  // Destroys what the production owns and the rest of the chain, iteratively.
  ~NxProduction() override;

  const char* getName() const { return m_name; }
  // Copies the name; NxFailure when memory runs out.
  NxStatus setName(const char* name);
  std::int16_t getNumber() const { return m_number; }
  NxStatus setNumber(std::int16_t number) {
    m_number = number;
    return NxSuccess;
  }
  // The links report NxFailure when empty; the setters take ownership.
  NxStatus getCompiledProduction(NxBNFElement** out) const {
    *out = m_compiled;
    return m_compiled != nullptr ? NxSuccess : NxFailure;
  }
  NxStatus setCompiledProduction(NxBNFElement* compiled) {
    m_compiled = compiled;
    return NxSuccess;
  }
  NxStatus getFirstList(NxTokenNode** out) const {
    *out = m_first;
    return m_first != nullptr ? NxSuccess : NxFailure;
  }
  NxStatus setFirstList(NxTokenNode* first) {
    m_first = first;
    return NxSuccess;
  }
  NxStatus getNextProduction(NxProduction** out) const {
    *out = m_next;
    return m_next != nullptr ? NxSuccess : NxFailure;
  }
  NxStatus setNextProduction(NxProduction* next) {
    m_next = next;
    return NxSuccess;
  }
  // Appends a production at the end of the chain that starts here.
  void addToEnd(NxProduction* production);
  NxParseState* getStartState() const { return m_start; }

  // Replaces the start state (and so every state) by a fresh one; NxFailure when memory runs out.
  NxStatus resetStates();

  // Set by the compilation: where the text was in its block, whether the production can match
  // empty input, and scratch fields of its walks.
  std::uint32_t m_entry = 0;
  bool m_nullable = false;
  std::uint32_t m_mark = 0;
  NxProduction* m_walkNext = nullptr;

 private:
  char* m_name = nullptr;
  std::int16_t m_number = 0;
  NxBNFElement* m_compiled = nullptr;
  NxTokenNode* m_first = nullptr;
  NxProduction* m_next = nullptr;
  NxParseState* m_start = nullptr;
};

class DRVUTIL_API NxGrammar : public NxObject {
 public:
  // An empty grammar without keyword list; not OK.
  NxGrammar();
  // Compiles the packed block with the keyword list (not owned; may be null); the size bounds
  // every read of the block (NxPackedUnbounded for a block the program holds). isOK tells the
  // result.
  NxGrammar(const void* packedGrammar, NxKeywordList* keywords,
            std::size_t size = NxPackedUnbounded);
  // Packs the array (grammar_packed.h) and compiles it.
  NxGrammar(const resourceElement* grammar, unsigned short count, NxKeywordList* keywords);
  NxGrammar(const NxGrammar&) = delete;
  NxGrammar& operator=(const NxGrammar&) = delete;
  ~NxGrammar() override;

  // Reads the block's productions, appends them to those already present, and compiles the whole
  // grammar anew. NxFailure, with the reason posted and kept (compileError), when any step fails.
  // A block that cannot be read leaves the grammar unusable for good (its productions would be
  // incomplete); the other failures can be mended by a later block or by changeGoal.
  NxStatus compile(const void* packedGrammar, std::size_t size = NxPackedUnbounded);
  NxStatus compile(const resourceElement* grammar, unsigned short count);

  // True when the grammar compiled and has its start production.
  bool isOK() const { return m_ok != 0; }

  // Makes the first production named exactly `name` the start symbol (a copy of the name is kept
  // for later compilations). NxFailure when there is none: the previous start symbol stays. A
  // grammar whose compilation failed otherwise stays not OK.
  NxStatus changeGoal(const char* name);

  NxProduction* getProductions() const { return m_productions; }
  NxProduction* getGoal() const { return m_goal; }
  NxKeywordList* getKeywordList() const { return m_keywords; }
  // The production with that number, searching the whole grammar; null when none.
  NxProduction* findProduction(std::int16_t number) const;
  // Why the last compilation failed (message 0 when it did not).
  const NxGrammarError& compileError() const { return m_error; }

 private:
  NxStatus readBlock(const unsigned char* block);
  NxStatus build();
  NxStatus resolve();
  NxStatus checkKeywords();
  NxStatus findGoal();
  NxStatus fail(std::uint16_t message);

  std::uint32_t m_ok = 0;
  NxProduction* m_productions = nullptr;
  NxProduction* m_goal = nullptr;
  char* m_goalName = nullptr;
  NxKeywordList* m_keywords = nullptr;
  bool m_built = false;    // every step but the start symbol succeeded
  bool m_damaged = false;  // a block could not be read
  NxGrammarError m_error;
};
