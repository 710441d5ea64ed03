// Compiling every production's alternatives into its network of states.
//
// A production's start state is the entry of its alternatives. An entry state dispatches each
// token that can begin one of its alternatives, by a go-to transition, into the first state of
// that alternative; an alternative that can begin with nothing (an optional part, a production
// that can match empty input) also lends the entry the tokens of what comes behind it, and one
// that can match empty input up to the production's end gives a mandatory entry a default into
// it. Sequences are compiled from their last item back, so that an item always finds the states
// behind it complete.
#include "extras/grammar_compile.h"
#include "extras/grammar_lexer.h"

namespace {

class Builder {
 public:
  Builder(NxProduction* production, NxGrammarError* error)
      : m_production(production), m_last(production->getStartState()), m_error(error) {}

  NxStatus build() {
    NxBNFElement* head = nullptr;
    m_production->getCompiledProduction(&head);
    return compileAlternatives(m_production->getStartState(), nullptr, head, true, false);
  }

 private:
  NxStatus noMemory() {
    *m_error = NxGrammarError{};
    m_error->message = GRAMMAR_MSG_NO_MEMORY;
    return NxFailure;
  }

  // A new state at the end of the production's chain; null when memory runs out.
  NxParseState* newState() {
    auto* state = new NxParseState;
    if (state == nullptr) return nullptr;
    m_last->setNextState(state);
    state->setPrevState(m_last);
    m_last = state;
    return state;
  }

  static NxStateTransition* newTransition(std::int16_t code, const char* text, ActionType action,
                                          NxParseState* next, NxParseState* push,
                                          std::int16_t number) {
    auto* t = new NxStateTransition;
    if (t == nullptr) return nullptr;
    if (t->setTokenString(text) != NxSuccess) {
      delete t;
      return nullptr;
    }
    t->setTokenType(code);
    t->setAction(action);
    t->setNextParseState(next);
    t->setPushState(push);
    t->setProductionNumber(number);
    return t;
  }

  NxStatus addTransition(NxParseState* state, std::int16_t code, const char* text,
                         ActionType action, NxParseState* next, NxParseState* push = nullptr,
                         std::int16_t number = 0) {
    NxStateTransition* t = newTransition(code, text, action, next, push, number);
    if (t == nullptr) return noMemory();
    state->addTransition(t);
    return NxSuccess;
  }

  NxStatus setDefault(NxParseState* state, ActionType action, NxParseState* next,
                      NxParseState* push = nullptr, std::int16_t number = 0) {
    NxStateTransition* t = newTransition(0, nullptr, action, next, push, number);
    if (t == nullptr) return noMemory();
    state->setDefault(t);
    return NxSuccess;
  }

  // Leaving for `follow`, or returning from the production at its end.
  NxStatus setLeave(NxParseState* state, NxParseState* follow) {
    return setDefault(state, follow != nullptr ? ACTION_GOTO : ACTION_RETURN, follow);
  }

  // `follow`, or at the end of the production a new state that returns.
  NxParseState* followOrReturn(NxParseState* follow) {
    if (follow != nullptr) return follow;
    NxParseState* state = newState();
    if (state != nullptr && setDefault(state, ACTION_RETURN, nullptr) != NxSuccess) return nullptr;
    return state;
  }

  NxStatus compileAlternatives(NxParseState* entry, NxParseState* follow, NxBNFElement* head,
                               bool mandatory, bool repeating);
  NxStatus compileSequence(NxParseState* first, NxParseState* exit, NxBNFElement* alternative);
  NxStatus compileElement(NxParseState* at, NxParseState* follow, NxBNFElement* e);
  NxStatus dispatch(NxParseState* entry, NxParseState* first);

  NxProduction* m_production;
  NxParseState* m_last;
  NxGrammarError* m_error;
  std::uint32_t m_walk = 0;
};

NxStatus Builder::compileAlternatives(NxParseState* entry, NxParseState* follow, NxBNFElement* head,
                                      bool mandatory, bool repeating) {
  if (!mandatory && setLeave(entry, follow) != NxSuccess) return NxFailure;
  NxParseState* exit = follow;
  NxParseState* loop = nullptr;
  if (repeating && mandatory) {
    // "+": after each pass a loop state offers another pass or leaves.
    if ((loop = newState()) == nullptr) return noMemory();
    exit = loop;
  } else if (repeating) {
    // "*": after each pass the entry offers another pass or leaves.
    exit = entry;
  }
  for (NxBNFElement* alternative = head; alternative != nullptr;
       alternative->getNextAlternation(&alternative)) {
    NxParseState* first = newState();
    if (first == nullptr) return noMemory();
    if (compileSequence(first, exit, alternative) != NxSuccess ||
        dispatch(entry, first) != NxSuccess) {
      return NxFailure;
    }
  }
  if (loop == nullptr) return NxSuccess;
  for (NxStateTransition* t = entry->getTransitions(); t != nullptr; t->getNextTransition(&t)) {
    if (addTransition(loop, t->getTokenType(), t->getTokenString(), t->getAction(),
                      t->getNextParseState(), t->getPushState(),
                      t->getProductionNumber()) != NxSuccess) {
      return NxFailure;
    }
  }
  return setLeave(loop, follow);
}

NxStatus Builder::compileSequence(NxParseState* first, NxParseState* exit,
                                  NxBNFElement* alternative) {
  // A state for each item after the first; then the items from the last back.
  NxBNFElement* last = alternative;
  NxParseState* lastState = first;
  for (NxBNFElement* e = nullptr; last->getNextSequential(&e) == NxSuccess; last = e) {
    if ((lastState = newState()) == nullptr) return noMemory();
  }
  NxParseState* follow = exit;
  NxParseState* at = lastState;
  for (NxBNFElement* e = last; e != nullptr; e->getPrevSequential(&e)) {
    if (e == alternative) at = first;
    if (compileElement(at, follow, e) != NxSuccess) return NxFailure;
    if (e == alternative) break;
    follow = at;
    at->getPrevState(&at);
  }
  return NxSuccess;
}

NxStatus Builder::compileElement(NxParseState* at, NxParseState* follow, NxBNFElement* e) {
  if (e->getBracket() != BRACKET_NONE) {
    NxBNFElement* inner = nullptr;
    e->getContains(&inner);
    const bool group = e->getBracket() == BRACKET_GROUP;
    return compileAlternatives(at, follow, inner, group && e->getClosure() != CLOSURE_ZERO_OR_MORE,
                               group && e->getClosure() != CLOSURE_NONE);
  }
  NxParseState* next = followOrReturn(follow);
  if (next == nullptr) return noMemory();
  NxProduction* callee = nullptr;
  if (e->getNonTerminal(&callee) != NxSuccess) {
    return addTransition(at, e->getTokenType(), e->getTokenStringPtr(), ACTION_SHIFT, next);
  }
  NxTokenNode* first = nullptr;
  callee->getFirstList(&first);
  for (NxTokenNode* n = first; n != nullptr; n = n->nextNode()) {
    if (addTransition(at, n->getTokenType(), n->getTokenString(), ACTION_CALL,
                      callee->getStartState(), next, callee->getNumber()) != NxSuccess) {
      return NxFailure;
    }
  }
  // A production that can match empty input is also entered without a token of its own, so
  // that it can match nothing and leave the token to what follows.
  if (callee->m_nullable) {
    return setDefault(at, ACTION_CALL, callee->getStartState(), next, callee->getNumber());
  }
  return NxSuccess;
}

NxStatus Builder::dispatch(NxParseState* entry, NxParseState* first) {
  // `target` is the state the entry goes to; `scan` the state whose tokens lead there. Going on
  // through defaults: past a go-to the entry may go straight to the state reached, past a call
  // it must still go through the calling state.
  NxParseState* target = first;
  NxParseState* scan = first;
  bool pinned = false;
  ++m_walk;
  while (scan != nullptr && scan->m_mark != m_walk) {
    scan->m_mark = m_walk;
    for (NxStateTransition* t = scan->getTransitions(); t != nullptr; t->getNextTransition(&t)) {
      if (addTransition(entry, t->getTokenType(), t->getTokenString(), ACTION_GOTO, target) !=
          NxSuccess) {
        return NxFailure;
      }
    }
    const NxStateTransition* d = scan->getDefault();
    if (d == nullptr) break;
    if (d->getAction() == ACTION_GOTO) {
      scan = d->getNextParseState();
      if (scan == entry) break;
      if (!pinned) target = scan;
    } else if (d->getAction() == ACTION_CALL) {
      pinned = true;
      scan = d->getPushState();
    } else {
      // The alternative can match nothing up to the production's end.
      if (d->getAction() == ACTION_RETURN && entry->getDefault() == nullptr) {
        return setDefault(entry, ACTION_GOTO, target);
      }
      break;
    }
  }
  return NxSuccess;
}

}  // namespace

NxStatus grammarBuildStates(NxProduction* productions, NxGrammarError* error) {
  // Calls lead into other productions' start states, so all are made before any is filled.
  for (NxProduction* p = productions; p != nullptr; p->getNextProduction(&p)) {
    if (p->resetStates() != NxSuccess) {
      *error = NxGrammarError{};
      error->message = GRAMMAR_MSG_NO_MEMORY;
      return NxFailure;
    }
  }
  for (NxProduction* p = productions; p != nullptr; p->getNextProduction(&p)) {
    Builder builder(p, error);
    if (builder.build() != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}
