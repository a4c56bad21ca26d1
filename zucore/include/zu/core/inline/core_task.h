/*
 * Tracks requests until their replies are in. taskmap_add makes a task with a new mapping and one
 * reply pending, and task_add_pending raises the count for further ones. For each reply,
 * taskmap_find turns the mapping back into the task and task_complete counts it; after the last
 * one the task can go to taskmap_remove. The table holds pointers, so a task keeps its address
 * while the table changes.
 */
#pragma once
// The pending-task table: requests that wait for one or more replies, keyed by a
// mapping number that is never 0.
#include <new>

#include "zu/core/core_memory.h"
#include "zu/core/inline/core_array.h"

namespace zu {

template <class P>
struct task_t {
  u32 mapping;
  u32 num_pending;
  bool ok;
  P data;
};

// Lets the sorted array of task pointers order and find tasks by mapping.
template <class P>
u32 element_key(const task_t<P>& t) {
  return t.mapping;
}

template <class P>
struct taskmap_t {
  u32 next_mapping;
  array_t<task_t<P>*> tasks;
};

template <class P>
task_t<P>* task_alloc() {
  static_assert(std::is_trivially_copyable_v<P>, "task payloads are plain values");
  // The payload starts as zero bytes; no constructor runs for it.
  void* mem = memory_alloc(sizeof(task_t<P>), alignof(task_t<P>), tag_make("tsk"), MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  task_t<P>* t = static_cast<task_t<P>*>(mem);
  t->ok = true;
  return t;
}

template <class P>
bool task_check(const task_t<P>* t) {
  return zu_ASSERT_TEXT(t != nullptr, "obj != nullptr");
}

template <class P>
void task_free(task_t<P>* t) {
  if (!task_check(t)) return;
  zu_ASSERT_TEXT(t->num_pending == 0, "obj.num_pending == 0");
  memory_free(t);
}

// Call it while a reply is still pending. A new task has a count of 1, so two calls make 3, and
// the third task_complete returns true.
template <class P>
void task_add_pending(task_t<P>* t) {
  if (!task_check(t)) return;
  zu_ASSERT_TEXT(t->num_pending > 0, "obj->num_pending > 0");
  t->num_pending++;
}

// Counts one reply; true when it was the last one awaited.
template <class P>
bool task_complete(task_t<P>* t, bool ok) {
  if (!task_check(t)) return false;
  if (!zu_ASSERT_TEXT(t->num_pending > 0, "obj->num_pending > 0")) return false;
  // One failed reply marks the whole task as failed; later good replies do not reset it.
  if (!ok) t->ok = false;
  t->num_pending--;
  return t->num_pending == 0;
}

template <class P>
void task_cancel(task_t<P>* t) {
  if (!task_check(t)) return;
  t->num_pending = 0;
  t->ok = false;
}

template <class P> u32 task_mapping(const task_t<P>* t) { return task_check(t) ? t->mapping : 0; }
template <class P> bool task_ok(const task_t<P>* t) { return task_check(t) ? t->ok : false; }
template <class P> P* task_data(task_t<P>* t) { return task_check(t) ? &t->data : nullptr; }

template <class P>
void taskmap_init(taskmap_t<P>& m) {
  m.next_mapping = 1;
  array_init(m.tasks);
}

template <class P>
task_t<P>* taskmap_add(taskmap_t<P>& m) {
  u32 mapping = m.next_mapping++;
  // The counter wraps to 0 after the largest u32, and 0 is skipped.
  if (mapping == 0) mapping = m.next_mapping++;
  task_t<P>* t = task_alloc<P>();
  if (!t) return nullptr;
  t->mapping = mapping;
  t->num_pending = 1;
  if (!array_insert_sorted(m.tasks, t)) {
    // task_free expects no pending replies, so the count is cleared first.
    t->num_pending = 0;
    task_free(t);
    return nullptr;
  }
  return t;
}

template <class P>
task_t<P>* taskmap_find(taskmap_t<P>& m, u32 mapping) {
  zu_ASSERT_TEXT(mapping != 0, "mapping != 0");
  u64 index = 0;
  if (!zu_ASSERT_TEXT(array_bfind(m.tasks, mapping, index), "ok")) return nullptr;
  return *array_get(m.tasks, index);
}

template <class P>
void taskmap_remove(taskmap_t<P>& m, task_t<P>* t) {
  if (!zu_ASSERT_TEXT(t != nullptr, "task != nullptr")) return;
  zu_ASSERT_TEXT(t->mapping != 0, "task->mapping != 0");
  // A task still awaiting replies stays in the table; otherwise it is freed below and the caller's
  // pointer is dead.
  if (t->num_pending > 0) return;
  u64 index = 0;
  bool found = m.tasks.is_sorted ? array_bfind(m.tasks, t->mapping, index)
                                 : array_lfind(m.tasks, t->mapping, index);
  if (!zu_ASSERT_TEXT(found, "ok")) return;
  array_remove(m.tasks, index);
  task_free(t);
}

template <class P>
void taskmap_purge(taskmap_t<P>& m) {
  // Runs backwards because a removal shifts later elements down. Removing index 1 of 3 moves only
  // the element from index 2, which was already visited.
  for (u64 i = array_size(m.tasks); i-- > 0;) {
    task_t<P>* t = *array_get(m.tasks, i);
    if (t->num_pending == 0) {
      array_remove(m.tasks, i);
      task_free(t);
    }
  }
}

// Frees only the array of pointers, so the tasks must have been removed before.
template <class P>
void taskmap_free(taskmap_t<P>& m) {
  zu_ASSERT_TEXT(array_is_empty(m.tasks), "array_is_empty(obj.tasks)");
  array_free(m.tasks);
}

}  // namespace zu
