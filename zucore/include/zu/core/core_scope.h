#pragma once
// Holds one value record for a scope: initialised on entry, released on exit
// unless ownership was passed on with release().

namespace zu {

template <class T, void (*Init)(T&), auto Release>
class scope_t {
 public:
  scope_t() { Init(value_); }
  ~scope_t() {
    if (owned_) Release(value_);
  }
  scope_t(const scope_t&) = delete;
  scope_t& operator=(const scope_t&) = delete;
  T& get() { return value_; }
  // Passes ownership on: the caller releases the returned record.
  T release() {
    owned_ = false;
    return value_;
  }

 private:
  T value_;
  bool owned_ = true;
};

}  // namespace zu
