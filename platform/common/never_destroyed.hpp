#pragma once
// Storage for the platform's process-wide tables, whose object is built once and never
// destroyed. A host may end its process with modules still loaded; their static destructors
// (the settings store's write at unload, a language choice withdrawn) then run at exit in an
// order nobody controls, and still reach these tables. A table that is never destroyed serves
// them to the last moment; what it holds stays reachable from static storage, so leak checkers
// do not count it as lost.
#include <memory>
#include <utility>

namespace kpl::platform {

template <class Object>
class NeverDestroyed {
 public:
  template <class... Arguments>
  explicit NeverDestroyed(Arguments&&... arguments) {
    std::construct_at(&object_, std::forward<Arguments>(arguments)...);
  }
  // Intentionally leaves the object alone (see above).
  ~NeverDestroyed() {}
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  Object& get() { return object_; }

 private:
  union {
    Object object_;
  };
};

}  // namespace kpl::platform
