#pragma once
// Typed resource handles: one slot kind of the resource cache seen as one object
// type. A kind describes its slot, its object type, how an empty object starts
// and the function that frees an object with its block:
//
//   struct fileresource_kind_t {
//     using object_t = file_t;
//     static constexpr u32 slot = RESOURCESLOT_File;
//     static constexpr memory_atfree_fn atfree = fileresource_atfree;
//     static void init(file_t& f) { file_init(f); }
//   };
//   ZU_TYPEDRESOURCE(fileresource, fileresource_kind_t)
//
// ZU_TYPEDRESOURCE then names the family prefix_t, prefix_acquire, _release,
// _lock, _unlock, _get, _close, _free, _unpin and _is_valid. Use: lock (the
// object is created in an empty slot), fill, unlock (stores and turns into
// shared access), get, close. Readers that only need the current contents acquire.
#include "zu/core/core_resource.h"

namespace zu {

template <class K>
struct typedresource_t {
  resource_t resource;
  typename K::object_t* ptr;  // the slot's object while acquired or locked
  u64 value;
  version_t version;
  bool is_locked;  // `ptr` came from a lock, not an acquisition
};

template <class K>
void typedresource_init(typedresource_t<K>& h) {
  resource_init(h.resource);
  h.ptr = nullptr;
  h.value = 0;
  version_init(h.version);
  h.is_locked = false;
}

template <class K>
bool typedresource_open(typedresource_t<K>& h, const string_t& name) {
  return resource_open(h.resource, name);
}

template <class K>
void typedresource_close(typedresource_t<K>& h) {
  resource_close(h.resource);
}

template <class K>
bool typedresource_is_valid(const typedresource_t<K>& h) {
  return h.ptr != nullptr;
}

template <class K>
u64 typedresource_value(const typedresource_t<K>& h) {
  return h.value;
}

// An empty object in a block of its own; null when the allocation fails.
template <class K>
typename K::object_t* typedresource_create() {
  using T = typename K::object_t;
  void* mem = memory_alloc(sizeof(T), alignof(T), tag_make("res"), 0);
  if (!mem) return nullptr;
  T* obj = static_cast<T*>(mem);
  K::init(*obj);
  return obj;
}

template <class K>
void typedresource_forget(typedresource_t<K>& h) {
  h.ptr = nullptr;
  h.value = 0;
  version_clear(h.version);
  h.is_locked = false;
}

// Shared access; false (and nothing held) for an empty slot.
template <class K>
bool typedresource_acquire(typedresource_t<K>& h) {
  if (!zu_ASSERT_TEXT(h.ptr == nullptr, "obj.ptr == nullptr")) return false;
  void* data = nullptr;
  u64 value = 0;
  version_t version{};
  if (!resource_acquire(h.resource, K::slot, data, value, version)) return false;
  if (!data) {
    resource_release(h.resource, K::slot);
    return false;
  }
  h.ptr = static_cast<typename K::object_t*>(data);
  h.value = value;
  version_copy(h.version, version);
  h.is_locked = false;
  return true;
}

template <class K>
void typedresource_release(typedresource_t<K>& h) {
  if (!zu_ASSERT_TEXT(h.ptr != nullptr, "obj.ptr != nullptr")) return;
  if (!zu_ASSERT_TEXT(!h.is_locked, "obj.is_locked == false")) return;
  resource_release(h.resource, K::slot);
  typedresource_forget(h);
}

// Exclusive access; an empty slot first receives a new empty object. False, with
// the slot unlocked again, when that object cannot be made.
template <class K>
bool typedresource_lock(typedresource_t<K>& h, typename K::object_t*& ptr, u64& value, version_t& version) {
  ptr = nullptr;
  value = 0;
  version_clear(version);
  if (!zu_ASSERT_TEXT(h.ptr == nullptr, "obj.ptr == nullptr")) return false;
  void* data = nullptr;
  if (!resource_lock(h.resource, K::slot, data, value, version)) return false;
  if (!data) {
    data = typedresource_create<K>();
    if (!data) {
      resource_unlock(h.resource, K::slot, nullptr, value, version, nullptr, nullptr);
      return false;
    }
  }
  ptr = static_cast<typename K::object_t*>(data);
  h.ptr = ptr;
  h.value = value;
  version_copy(h.version, version);
  h.is_locked = true;
  return true;
}

// Stores the locked object (or, with null `ptr`, frees it and leaves the slot
// empty) and unlocks; then takes shared access to what was stored. True when the
// handle holds the stored object.
template <class K>
bool typedresource_unlock(typedresource_t<K>& h, typename K::object_t* ptr, u64 value, const version_t& version) {
  if (!zu_ASSERT_TEXT(h.ptr != nullptr, "obj.ptr != nullptr")) return false;
  if (!zu_ASSERT_TEXT(h.is_locked, "obj.is_locked")) return false;
  typename K::object_t* locked = h.ptr;
  // Another object than the locked one would leave that one without an owner.
  if (!zu_ASSERT_TEXT(ptr == nullptr || ptr == locked, "ptr == nullptr || ptr == obj.ptr")) ptr = locked;
  typedresource_forget(h);
  if (!ptr) {
    K::atfree(locked, nullptr);
    resource_unlock(h.resource, K::slot, nullptr, value, version, K::atfree, nullptr);
    return false;
  }
  resource_unlock(h.resource, K::slot, ptr, value, version, K::atfree, nullptr);
  return typedresource_acquire(h);
}

template <class K>
typename K::object_t* typedresource_get(const typedresource_t<K>& h) {
  zu_ASSERT_TEXT(typedresource_is_valid(h), "typedresource_is_valid(obj)");
  return h.ptr;
}

// Ends what the handle holds and closes it. A lock that was never unlocked drops
// the half-made object, so the slot does not stay locked for everyone else.
template <class K>
void typedresource_end(typedresource_t<K>& h) {
  if (h.ptr && h.is_locked) {
    version_t none{};
    typedresource_unlock(h, nullptr, 0, none);
  }
  if (h.ptr) typedresource_release(h);
  resource_close(h.resource);
  typedresource_forget(h);
}

// The handle's references under a pin id; 0 when it holds nothing.
template <class K>
u64 typedresource_pin(typedresource_t<K>& h) {
  if (!typedresource_is_valid(h)) return 0;
  return resource_pin(h.resource);
}

template <class K>
bool typedresource_unpin(typedresource_t<K>& h, u64 id) {
  typedresource_end(h);
  if (!resource_unpin(h.resource, id)) return false;
  return typedresource_acquire(h);
}

}  // namespace zu

// Names one kind's family of operations.
#define ZU_TYPEDRESOURCE(prefix, kind)                                                                      \
  using prefix##_t = ::zu::typedresource_t<kind>;                                                           \
  inline bool prefix##_is_valid(const prefix##_t& h) { return ::zu::typedresource_is_valid(h); }            \
  inline bool prefix##_acquire(prefix##_t& h) { return ::zu::typedresource_acquire(h); }                    \
  inline void prefix##_release(prefix##_t& h) { ::zu::typedresource_release(h); }                           \
  inline bool prefix##_lock(prefix##_t& h, kind::object_t*& ptr, ::zu::u64& value, ::zu::version_t& version) { \
    return ::zu::typedresource_lock(h, ptr, value, version);                                                \
  }                                                                                                         \
  inline bool prefix##_unlock(prefix##_t& h, kind::object_t* ptr, ::zu::u64 value,                          \
                              const ::zu::version_t& version) {                                             \
    return ::zu::typedresource_unlock(h, ptr, value, version);                                              \
  }                                                                                                         \
  inline kind::object_t* prefix##_get(const prefix##_t& h) { return ::zu::typedresource_get(h); }           \
  inline void prefix##_close(prefix##_t& h) { ::zu::typedresource_end(h); }                                 \
  inline void prefix##_free(prefix##_t& h) { ::zu::typedresource_end(h); }                                  \
  inline bool prefix##_unpin(prefix##_t& h, ::zu::u64 id) { return ::zu::typedresource_unpin(h, id); }
