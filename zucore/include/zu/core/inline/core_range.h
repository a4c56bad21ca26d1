#pragma once
// range_t: iteration over a hash table, bucket by bucket and, inside a bucket, in
// ascending key order. Array ranges are plain element pointers.
#include "zu/core/inline/core_hashtable.h"

namespace zu {

template <class E>
struct range_t {
  hashtable_t<E>& m_table;
  u64 bucket;
  u64 element;

  // Moves onto an existing entry: from (bucket, element) forward to the first one.
  void settle() {
    u64 n = array_size(m_table.buckets);
    while (bucket < n && element >= array_size(*array_get(m_table.buckets, bucket))) {
      ++bucket;
      element = 0;
    }
    if (bucket >= n) {
      bucket = n;
      element = 0;
    }
  }
  range_t& operator++() {
    ++element;
    settle();
    return *this;
  }
  E& operator*() const { return *array_get(*array_get(m_table.buckets, bucket), element); }
  E* operator->() const { return &**this; }
  bool operator!=(const range_t& other) const {
    zu_ASSERT_TEXT(&m_table == &other.m_table, "&m_table == &other.m_table");
    return bucket != other.bucket || element != other.element;
  }
  bool operator==(const range_t& other) const { return !(*this != other); }
};

template <class E>
range_t<E> range_init(hashtable_t<E>& t, u64 bucket, u64 element) {
  range_t<E> r{t, bucket, element};
  return r;
}

template <class E>
range_t<E> hashtable_begin(hashtable_t<E>& t) {
  range_t<E> r{t, 0, 0};
  r.settle();
  return r;
}

template <class E>
range_t<E> hashtable_end(hashtable_t<E>& t) {
  return range_t<E>{t, array_size(t.buckets), 0};
}

// range-for support
template <class E> range_t<E> begin(hashtable_t<E>& t) { return hashtable_begin(t); }
template <class E> range_t<E> end(hashtable_t<E>& t) { return hashtable_end(t); }

}  // namespace zu
