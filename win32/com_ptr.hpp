// Holds one COM interface and releases it on every path out.
#pragma once

#include <objbase.h>

namespace win32 {

template <typename Interface>
class Com {
  public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { reset(); }
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // For a call that hands out a new reference; the one held before is released first.
    Interface** out() {
        reset();
        return &pointer_;
    }
    void** void_out() { return reinterpret_cast<void**>(out()); }
    void reset() {
        if (pointer_ != nullptr) pointer_->Release();
        pointer_ = nullptr;
    }

  private:
    Interface* pointer_ = nullptr;
};

}  // namespace win32
