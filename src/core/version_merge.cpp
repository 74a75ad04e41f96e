/*
 * Folds the child into the parent's own object by recursion, moving each member across rather than
 * copying it, and hands that object back.
 */
#include "core/version_merge.hpp"

#include <utility>

namespace tessary::core {

json::Value merge_version_json(json::Value parent, json::Value child) {
  json::Object* into = parent.object_if();
  json::Object* from = child.object_if();
  if (into == nullptr || from == nullptr) return child;
  for (auto& [key, value] : *from) {
    json::Value* existing = into->find(key);
    if (existing == nullptr) {
      into->insert_or_assign(key, std::move(value));
    } else if (existing->is_object() && value.is_object()) {
      *existing = merge_version_json(std::move(*existing), std::move(value));
    } else if (json::Array* items = existing->array_if(); items != nullptr && value.is_array()) {
      // Duplicates are kept: ["a", "b"] joined with ["b"] gives ["a", "b", "b"].
      for (json::Value& item : *value.array_if()) items->push_back(std::move(item));
    } else {
      *existing = std::move(value);
    }
  }
  return parent;
}

}  // namespace tessary::core
