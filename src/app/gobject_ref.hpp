#pragma once
// An owner for one reference to a GLib, GTK or WebKit object: copying takes another reference,
// the last owner lets go of it. References cross threads with the closures that hold them.
#include <glib-object.h>

#include <utility>

namespace zelv::app {

// How a reference is taken and dropped: GObjects by default; boxed and other counted types
// specialise it where they are used.
template <class T>
struct RefOps {
  static T* ref(T* p) { return static_cast<T*>(g_object_ref(p)); }
  static void unref(T* p) { g_object_unref(p); }
};

template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller owns (what a `_new` or a getter marked "transfer full" gives).
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Takes a reference of its own to an object someone else holds.
  static Ref share(T* p) { return adopt(p ? RefOps<T>::ref(p) : nullptr); }

  Ref(const Ref& o) : p_(o.p_ ? RefOps<T>::ref(o.p_) : nullptr) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) RefOps<T>::unref(p_);
  }

  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

template <class T>
Ref<T> adopt(T* p) {
  return Ref<T>::adopt(p);
}
template <class T>
Ref<T> share(T* p) {
  return Ref<T>::share(p);
}

template <>
struct RefOps<GVariant> {
  static GVariant* ref(GVariant* p) { return g_variant_ref(p); }
  static void unref(GVariant* p) { g_variant_unref(p); }
};
template <>
struct RefOps<GBytes> {
  static GBytes* ref(GBytes* p) { return g_bytes_ref(p); }
  static void unref(GBytes* p) { g_bytes_unref(p); }
};

}  // namespace zelv::app
