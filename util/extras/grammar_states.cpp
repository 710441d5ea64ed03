/*
 * Decides which transitions of a state fit a token and in what order they are offered. While the
 * network is built, each transition added to a state is compared with those before it, and the
 * flags for ambiguity and repeated effect are set then and not worked out again, so a transition
 * must have its code, text, action, states and number before it is added. While a text is parsed,
 * a caller walks a state's alternatives by asking with skip 0, 1, 2 and so on until NxFailure. The
 * default transition is kept outside the list and comes last.
 */
#include "extras/grammar_states.h"

#include "text/but.h"
#include "extras/grammar_lexer.h"
#include "extras/grammar_owned.h"

namespace {

// True when some token matches both transitions.
bool overlaps(const NxStateTransition& a, const NxStateTransition& b) {
  // The cases mirror match: literal contents fit every token, and the general quote code meets
  // each of the three single quote codes.
  std::int16_t ca = a.getTokenType();
  std::int16_t cb = b.getTokenType();
  if (ca == GRAMMAR_CODE_LITERAL || cb == GRAMMAR_CODE_LITERAL) return true;
  auto isQuote = [](std::int16_t c) {
    return c == GRAMMAR_CODE_BACK_QUOTE || c == GRAMMAR_CODE_DOUBLE_QUOTE ||
           c == GRAMMAR_CODE_SINGLE_QUOTE || c == GRAMMAR_CODE_QUOTE_CHAR;
  };
  if ((ca == GRAMMAR_CODE_QUOTE_CHAR && isQuote(cb)) ||
      (cb == GRAMMAR_CODE_QUOTE_CHAR && isQuote(ca))) {
    return true;
  }
  if (ca != cb) return false;
  if (ca != GRAMMAR_CODE_IDENTIFIER) return true;
  const char* ta = a.getTokenString();
  const char* tb = b.getTokenString();
  return ta == nullptr || tb == nullptr || strEqualCi(ta, tb) != 0;
}

// True when two alternatives would do the same for the same token.
bool sameEffect(const NxStateTransition& a, const NxStateTransition& b) {
  // Token code and text are left out apart from the literal check, so two transitions for
  // different tokens can have the same effect. Callers must test separately whether both match.
  return a.getAction() == b.getAction() && a.getNextParseState() == b.getNextParseState() &&
         a.getPushState() == b.getPushState() &&
         a.getProductionNumber() == b.getProductionNumber() &&
         (a.getTokenType() == GRAMMAR_CODE_LITERAL) == (b.getTokenType() == GRAMMAR_CODE_LITERAL);
}

}  // namespace

NxStateTransition::~NxStateTransition() {
  ramFree(m_text);
  // The rest is detached first, so that destroying a long list does not nest one destructor call
  // per transition. The states pointed to are not freed here; they belong to their productions'
  // chains.
  NxStateTransition* rest = m_next;
  m_next = nullptr;
  grammarDestroyChain(rest, &NxStateTransition::m_next);
}

NxStatus NxStateTransition::match(std::int16_t code, const char* text) const {
  if (m_code == GRAMMAR_CODE_LITERAL) return NxSuccess;
  // This works one way only: a quote token fits the transition for its own character, but a token
  // with code 9, 32 or 33 does not fit a transition for code 40.
  if (code == GRAMMAR_CODE_QUOTE_CHAR) {
    if (m_code == GRAMMAR_CODE_QUOTE_CHAR) return NxSuccess;
    char quote = text != nullptr ? text[0] : '\0';
    bool same = (m_code == GRAMMAR_CODE_BACK_QUOTE && quote == '`') ||
                (m_code == GRAMMAR_CODE_DOUBLE_QUOTE && quote == '"') ||
                (m_code == GRAMMAR_CODE_SINGLE_QUOTE && quote == '\'');
    return same ? NxSuccess : NxFailure;
  }
  if (code != m_code) return NxFailure;
  if (code != GRAMMAR_CODE_IDENTIFIER || m_text == nullptr) return NxSuccess;
  return text != nullptr && strEqualCi(m_text, text) != 0 ? NxSuccess : NxFailure;
}

// Call it on the head of the list, since earlier transitions would not be compared. The new one
// must not be in the list yet, or it would be linked to itself.
void NxStateTransition::addToListEnd(NxStateTransition* transition) {
  NxStateTransition* last = this;
  for (NxStateTransition* t = this; t != nullptr; t = t->m_next) {
    if (overlaps(*t, *transition)) {
      t->m_ambiguous = 1;
      transition->m_ambiguous = 1;
    }
    if (sameEffect(*t, *transition)) transition->m_sameEffectBefore = true;
    last = t;
  }
  last->m_next = transition;
  transition->m_prev = last;
}

// *next is set to null at the end of the list as well, which the loops here rely on to stop.
NxStatus NxStateTransition::getNextTransition(NxStateTransition** next) const {
  *next = m_next;
  return m_next != nullptr ? NxSuccess : NxFailure;
}

NxStatus NxStateTransition::getPrevTransition(NxStateTransition** prev) const {
  *prev = m_prev;
  return m_prev != nullptr ? NxSuccess : NxFailure;
}

NxStatus NxStateTransition::setTokenString(const char* text) {
  return grammarCopyText(&m_text, text);
}

NxParseState::~NxParseState() {
  delete m_transitions;
  delete m_default;
  NxParseState* rest = m_next;
  m_next = nullptr;
  grammarDestroyChain(rest, &NxParseState::m_next);
}

// Keeps no position: each call counts again from the head of the list. If two matching transitions
// with the same effect are followed by a different default, distinct gives the first for skip 0,
// the default for skip 1 and NxFailure for skip 2; without distinct, skip 1 gives the second.
NxStatus NxParseState::alternative(std::int16_t code, const char* text,
                                   NxStateTransition** transition, std::uint32_t skip,
                                   bool distinct) const {
  *transition = nullptr;
  // The alternatives counted so far; with `distinct`, only those unlike every earlier one.
  std::uint32_t counted = 0;
  auto consider = [&](NxStateTransition* candidate) {
    // The flag spares most transitions the search. The default never went through addToListEnd and
    // has no flag, so it is always compared.
    if (distinct && (candidate == m_default || candidate->m_sameEffectBefore)) {
      for (NxStateTransition* t = m_transitions; t != nullptr && t != candidate;
           t->getNextTransition(&t)) {
        if (t->match(code, text) == NxSuccess && sameEffect(*t, *candidate)) return false;
      }
    }
    if (counted++ != skip) return false;
    *transition = candidate;
    return true;
  };
  for (NxStateTransition* t = m_transitions; t != nullptr; t->getNextTransition(&t)) {
    if (t->match(code, text) == NxSuccess && consider(t)) return NxSuccess;
  }
  // The default is offered without a match, since it takes no token.
  if (m_default != nullptr && consider(m_default)) return NxSuccess;
  return NxFailure;
}

NxStatus NxParseState::nextState(std::int16_t code, const char* text,
                                 NxStateTransition** transition, std::uint32_t skip) const {
  return alternative(code, text, transition, skip, false);
}

NxStatus NxParseState::distinctAlternative(std::int16_t code, const char* text,
                                           NxStateTransition** transition,
                                           std::uint32_t skip) const {
  return alternative(code, text, transition, skip, true);
}

void NxParseState::addTransition(NxStateTransition* transition) {
  ++m_count;
  if (m_transitions == nullptr) {
    m_transitions = transition;
  } else {
    m_transitions->addToListEnd(transition);
  }
}

void NxParseState::setDefault(NxStateTransition* transition) {
  // Setting the same transition again must not destroy it.
  if (transition != m_default) delete m_default;
  m_default = transition;
}

NxStatus NxParseState::getNextState(NxParseState** next) const {
  *next = m_next;
  return m_next != nullptr ? NxSuccess : NxFailure;
}

NxStatus NxParseState::getPrevState(NxParseState** prev) const {
  *prev = m_prev;
  return m_prev != nullptr ? NxSuccess : NxFailure;
}
