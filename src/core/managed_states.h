#pragma once

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace halbor::core {

// The process-wide values that commands share (the rooms define their types), one per type.
// They are registered before the first call, in their documented order, and live as long as
// this object; they are released in the reverse order. Registration is not thread-safe;
// lookups are, once registration is over.
class ManagedStates {
 public:
  ManagedStates() = default;
  ManagedStates(const ManagedStates&) = delete;
  ManagedStates& operator=(const ManagedStates&) = delete;
  ~ManagedStates() {
    while (!entries_.empty()) entries_.pop_back();
  }

  // Registers an empty T and gives it. REQUIRES: no T registered yet.
  template <class T>
  T& manage() {
    if (find<T>() != nullptr) throw std::logic_error("state managed twice");
    auto value = std::make_unique<T>();
    T& ref = *value;
    entries_.push_back(
        Entry{typeid(T), Holder(value.release(), [](void* p) { delete static_cast<T*>(p); })});
    return ref;
  }

  // The registered T, none when there is none.
  template <class T>
  T* find() const {
    for (const Entry& entry : entries_) {
      if (entry.type == typeid(T)) return static_cast<T*>(entry.value.get());
    }
    return nullptr;
  }

  // The registered T. Throws std::logic_error when there is none: a command reached a state
  // that the program did not register, a bug the dispatch answers as an internal error.
  template <class T>
  T& get() const {
    if (T* value = find<T>()) return *value;
    throw std::logic_error("state not managed");
  }

 private:
  using Holder = std::unique_ptr<void, void (*)(void*)>;
  struct Entry {
    std::type_index type;
    Holder value;
  };
  std::vector<Entry> entries_;
};

}  // namespace halbor::core
