// The state network of a compiled grammar: parser states and their transitions.
//
// Each production of a grammar (grammar.h) is compiled into a chain of NxParseState objects
// owned by its start state. A state holds a list of transitions, each matching a token code (and
// for identifiers, optionally a text), and a default transition taken without a token. A
// transition calls a production, returns from the current one, shifts the token, goes to another
// state without consuming the token, or accepts the parse.
//
// The network is built once by the grammar's compilation and is only read while texts are parsed,
// so any number of parses may walk it at once. Destroying a state destroys its transitions and
// the rest of its chain, iteratively.
#pragma once

#include <cstdint>

#include "containers/nxobject.h"

class NxParseState;

// What a transition does.
enum ActionType : std::uint32_t {
  ACTION_CALL = 0,    // push a return entry and enter the called production; the token stays
  ACTION_RETURN = 1,  // the current production is complete
  ACTION_SHIFT = 2,   // consume the token and enter the next state
  ACTION_GOTO = 3,    // enter the next state; the token stays
  ACTION_ACCEPT = 4   // the parse is complete
};

class DRVUTIL_API NxStateTransition : public NxObject {
 public:
  NxStateTransition() = default;
  NxStateTransition(const NxStateTransition&) = delete;
  NxStateTransition& operator=(const NxStateTransition&) = delete;
  // Frees the text and destroys the rest of the list behind this transition.
  ~NxStateTransition() override;

  // 0 when a token of `code` with `text` (null: none) matches this transition:
  //   a transition for code 41 (literal contents) matches every token;
  //   a token of code 40 (a literal's quote) matches a transition for code 40, and one for code 9,
  //   32 or 33 when its text begins with a back quote, double quote or apostrophe;
  //   otherwise the codes must be equal; for identifiers (2) a transition with a text matches only
  //   a token with the same text regardless of case, one without text every identifier; other
  //   codes match by the code alone.
  NxStatus match(std::int16_t code, const char* text) const;

  // Appends `transition` at the end of the list that starts here. Every transition of the list
  // that some token could match together with the new one, and then the new one too, gets the
  // ambiguous flag.
  void addToListEnd(NxStateTransition* transition);

  std::int16_t getTokenType() const { return m_code; }
  const char* getTokenString() const { return m_text; }
  ActionType getAction() const { return m_action; }
  NxParseState* getNextParseState() const { return m_nextState; }
  NxParseState* getPushState() const { return m_pushState; }
  std::int16_t getProductionNumber() const { return m_productionNumber; }
  bool isAmbiguous() const { return m_ambiguous != 0; }
  // The links report NxFailure when empty.
  NxStatus getNextTransition(NxStateTransition** next) const;
  NxStatus getPrevTransition(NxStateTransition** prev) const;

  NxStatus setTokenType(std::int16_t code) {
    m_code = code;
    return NxSuccess;
  }
  // Copies the text (null clears it); NxFailure when memory runs out.
  NxStatus setTokenString(const char* text);
  NxStatus setAction(ActionType action) {
    m_action = action;
    return NxSuccess;
  }
  NxStatus setNextParseState(NxParseState* state) {
    m_nextState = state;
    return NxSuccess;
  }
  NxStatus setPushState(NxParseState* state) {
    m_pushState = state;
    return NxSuccess;
  }
  NxStatus setProductionNumber(std::int16_t number) {
    m_productionNumber = number;
    return NxSuccess;
  }
  // The next transition becomes owned by this one.
  NxStatus setNextTransition(NxStateTransition* next) {
    m_next = next;
    return NxSuccess;
  }
  NxStatus setPrevTransition(NxStateTransition* prev) {
    m_prev = prev;
    return NxSuccess;
  }
  void setAmbiguous(bool ambiguous) { m_ambiguous = ambiguous ? 1 : 0; }

 private:
  friend class NxParseState;
  // An earlier transition of the list acts exactly like this one, whatever the token (set by
  // addToListEnd); only such transitions can repeat an earlier alternative.
  bool m_sameEffectBefore = false;
  std::int16_t m_code = 0;
  char* m_text = nullptr;
  NxParseState* m_nextState = nullptr;
  ActionType m_action = ACTION_GOTO;
  NxParseState* m_pushState = nullptr;
  std::int16_t m_productionNumber = 0;
  std::uint32_t m_ambiguous = 0;
  NxStateTransition* m_prev = nullptr;
  NxStateTransition* m_next = nullptr;
};

class DRVUTIL_API NxParseState : public NxObject {
 public:
  NxParseState() = default;
  NxParseState(const NxParseState&) = delete;
  NxParseState& operator=(const NxParseState&) = delete;
  // Destroys the transitions, the default transition and the rest of the chain of states.
  ~NxParseState() override;

  // The alternatives of a state for a token are its matching transitions in list order, then its
  // default transition. Chooses the skip-th of them (from 0) into *transition; NxFailure when
  // there are not that many.
  NxStatus nextState(std::int16_t code, const char* text, NxStateTransition** transition,
                     std::uint32_t skip) const;
  // The same over the alternatives that differ in what they do: an alternative that would act
  // exactly like an earlier one for this token (same action, states, production and literal
  // handling) is passed over. The parse engine walks alternatives this way.
  NxStatus distinctAlternative(std::int16_t code, const char* text, NxStateTransition** transition,
                               std::uint32_t skip) const;

  // Appends a transition to the list (see NxStateTransition::addToListEnd); the state owns it.
  void addTransition(NxStateTransition* transition);

  NxStateTransition* getTransitions() const { return m_transitions; }
  NxStateTransition* getDefault() const { return m_default; }
  // The state owns the default transition; a previous one is destroyed.
  void setDefault(NxStateTransition* transition);

  // The links report NxFailure when empty.
  NxStatus getNextState(NxParseState** next) const;
  NxStatus getPrevState(NxParseState** prev) const;
  // The next state becomes owned by this one.
  NxStatus setNextState(NxParseState* next) {
    m_next = next;
    return NxSuccess;
  }
  NxStatus setPrevState(NxParseState* prev) {
    m_prev = prev;
    return NxSuccess;
  }

  // How many transitions the list holds (addTransition counts them).
  std::uint32_t transitionCount() const { return m_count; }

  // Scratch mark of the compilation's walks over the network.
  std::uint32_t m_mark = 0;

 private:
  NxStatus alternative(std::int16_t code, const char* text, NxStateTransition** transition,
                       std::uint32_t skip, bool distinct) const;

  NxStateTransition* m_transitions = nullptr;
  NxParseState* m_next = nullptr;
  NxParseState* m_prev = nullptr;
  NxStateTransition* m_default = nullptr;
  std::uint32_t m_count = 0;
};
