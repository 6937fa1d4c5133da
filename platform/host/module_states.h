// The states other host modules keep on a Machine or a Boot: one object of
// each type, made on first use.
#pragma once

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace host {

class ModuleStates {
 public:
  template <class T>
  T &Get() {
    for (auto &[type, state] : states_) {
      if (type == std::type_index(typeid(T))) return *static_cast<T *>(state.get());
    }
    auto state = std::make_shared<T>();
    T &ref = *state;
    states_.emplace_back(std::type_index(typeid(T)), std::move(state));
    return ref;
  }

  // Destroys every state, the last made first.
  void Clear() {
    while (!states_.empty()) states_.pop_back();
  }

 private:
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> states_;
};

}  // namespace host
