#include "qxa_setup_net/app_state.h"

AppState& App() {
  // Never destroyed: the worker may still run while the process exits.
  static AppState* const state = new AppState();
  return *state;
}
