/*
 * Turns a scope into its text and back; unknown text, including other letter case, gives no scope.
 */
#include "sync/sync_scope.hpp"

namespace tessary::sync {

std::string_view sync_scope_text(SyncScope scope) { return scope == SyncScope::Game ? "game" : "assembly"; }

std::optional<SyncScope> sync_scope_named(std::string_view text) {
  if (text == "game") return SyncScope::Game;
  if (text == "assembly") return SyncScope::Assembly;
  return std::nullopt;
}

}  // namespace tessary::sync
