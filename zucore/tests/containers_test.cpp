/*
 * The tests drive a growable array, a hash table and a task map through their free functions and
 * check return values, out-parameters and sizes. Containers are set up with their init call and
 * released with their free call inside the same test. Where misuse or a failed allocation is
 * provoked, allow_asserts comes first, so that the report can be examined through last_assert or
 * the log instead of failing the test. The task map tests follow tasks from being added, through
 * their replies, to removal.
 */
#include <vector>

#include "zu/core/inline/core_hashtable.h"
#include "zu/core/inline/core_task.h"
#include "zu_test.h"

namespace zu {
namespace {

class ContainersTest : public test::CoreTest {};

std::vector<u32> values(const array_t<u32>& a) { return std::vector<u32>(array_cbegin(a), array_cend(a)); }

TEST_F(ContainersTest, ArrayTracksSortedness) {
  array_t<u32> a;
  array_init(a);
  EXPECT_TRUE(array_is_sorted(a));
  // Sortedness is tracked state, not worked out from the contents: a plain append drops it even
  // for a single element, and removing the last element brings it back.
  array_append(a, 10u);
  EXPECT_FALSE(array_is_sorted(a));
  array_remove(a, 0);
  EXPECT_TRUE(array_is_sorted(a));

  for (u32 v : {3u, 7u}) array_insert_sorted(a, v);
  // Index 1 puts 5 between 3 and 7, so the order holds. The later 9 at index 1 would give 3, 9, 5,
  // 7 and must clear the sorted state.
  array_insert(a, 5u, 1);
  EXPECT_TRUE(array_is_sorted(a));
  EXPECT_EQ(values(a), (std::vector<u32>{3, 5, 7}));
  array_insert(a, 9u, 1);
  EXPECT_FALSE(array_is_sorted(a));
  array_free(a);
}

TEST_F(ContainersTest, BinarySearchGivesTheInsertPosition) {
  array_t<u32> a;
  array_init(a);
  for (u32 v : {1u, 3u, 5u}) array_insert_sorted(a, v);
  // On a miss the index is where the key would have to go to keep the order. In {1, 3, 5}, key 4
  // gives 2 and key 9 gives 3, which equals the size and is still a valid insert position.
  struct {
    u32 key;
    bool found;
    u64 index;
  } cases[] = {{4, false, 2}, {0, false, 0}, {9, false, 3}, {3, true, 1}, {5, true, 2}};
  for (auto& c : cases) {
    // 99 matches no expected index, so a search that leaves the index unwritten on a miss fails
    // here.
    u64 index = 99;
    EXPECT_EQ(array_bfind(a, c.key, index), c.found) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
  }
  array_free(a);
}

TEST_F(ContainersTest, OutOfRangeIndexesAreRefused) {
  allow_asserts();
  array_t<u32> a;
  array_init(a);
  array_append(a, 1u);
  // Insertion accepts an index equal to the size, here 1, so 2 is the first one refused. Removal
  // and access need an index below the size, so they already refuse 1.
  EXPECT_FALSE(array_insert(a, 2u, 2));
  EXPECT_NE(last_assert().find("index <= obj.size"), std::string::npos);
  EXPECT_FALSE(array_remove(a, 1));
  EXPECT_EQ(array_get(a, 1), nullptr);
  EXPECT_NE(last_assert().find("index < obj.size"), std::string::npos);
  EXPECT_EQ(array_size(a), 1u);
  array_free(a);
}

TEST_F(ContainersTest, FailedGrowthLeavesTheArrayAndReports) {
  allow_asserts();
  array_t<u64> a;
  array_init(a);
  // An empty array has to allocate on its first append, so the injected failure hits that call.
  // The array must keep size 0 and still accept array_free.
  memory_fail_inject(tag_make("a[]"), 0, 1);
  EXPECT_FALSE(array_append(a, u64(1)));
  EXPECT_TRUE(log.contains("ARRAY OPERATION FAILED", LOGLEVEL_Error));
  EXPECT_EQ(array_size(a), 0u);
  array_free(a);
}

struct entry_t {
  u32 key;
  u32 value;
};

TEST_F(ContainersTest, HashTableIteratesByBucketThenKey) {
  hashtable_t<entry_t> t;
  hashtable_init(t);
  entry_t* e = nullptr;
  // The keys go in from high to low, so the ascending result below cannot be mere insertion order.
  for (u32 k : {107u, 7u, 3u}) EXPECT_TRUE(hashtable_insert(t, entry_t{k, k * 2}, e));
  std::vector<u32> order;
  for (entry_t& x : t) order.push_back(x.key);
  EXPECT_EQ(order, (std::vector<u32>{3, 7, 107}));

  // A duplicate key is refused, but the out-pointer still leads to the entry already stored. Its
  // value stays 7 * 2 = 14, not 99.
  EXPECT_FALSE(hashtable_insert(t, entry_t{7, 99}, e));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, 14u);
  EXPECT_EQ(hashtable_size(t), 3u);
  EXPECT_TRUE(hashtable_find(t, 107u, e));
  EXPECT_EQ(e->value, 214u);
  EXPECT_TRUE(hashtable_remove(t, 7u));
  // A miss also clears the out-pointer, which still held the entry for 107 from the earlier
  // lookup.
  EXPECT_FALSE(hashtable_find(t, 7u, e));
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(hashtable_size(t), 2u);
  hashtable_free(t);

  allow_asserts();
  hashtable_t<entry_t> uninit{};
  EXPECT_FALSE(hashtable_find(uninit, 1u, e));
  EXPECT_NE(last_assert().find("array_size(obj.buckets) > 0"), std::string::npos);
}

struct named_t {
  string_t key;
  u32 value;
};

TEST_F(ContainersTest, StringKeyedTable) {
  hashtable_t<named_t> t;
  hashtable_init(t);
  const char* names[] = {"alpha", "beta", "gamma", "delta"};
  named_t* e = nullptr;
  for (u32 i = 0; i < 4; ++i) {
    named_t n{};
    string_init_const(n.key, names[i]);
    n.value = i;
    EXPECT_TRUE(hashtable_insert(t, n, e));
  }
  string_t k;
  string_init_const(k, "gamma");
  ASSERT_TRUE(hashtable_find(t, k, e));
  EXPECT_EQ(e->value, 2u);
  string_init_const(k, "omega");
  EXPECT_FALSE(hashtable_find(t, k, e));
  u32 visited = 0;
  for (range_t<named_t> r = hashtable_begin(t); r != hashtable_end(t); ++r) visited++;
  EXPECT_EQ(visited, 4u);
  hashtable_free(t);
}

struct payload_t {
  u32 request;
};

TEST_F(ContainersTest, TaskMapCompletesAfterEveryReply) {
  taskmap_t<payload_t> m;
  taskmap_init(m);
  task_t<payload_t>* t = taskmap_add(m);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(task_mapping(t), 1u);
  // A new task already waits for one reply, so this raises the count to two. The first completion
  // returns false because one is outstanding, and the second returns true. The failure passed with
  // the first reply sticks, so task_ok is false although the last reply succeeded.
  task_add_pending(t);
  EXPECT_FALSE(task_complete(t, false));
  EXPECT_TRUE(task_complete(t, true));
  EXPECT_FALSE(task_ok(t));
  // Completion does not take the task out of the map; that needs taskmap_remove or taskmap_purge.
  EXPECT_EQ(taskmap_find(m, 1), t);

  task_t<payload_t>* u = taskmap_add(m);
  taskmap_remove(m, u);  // still pending: stays
  EXPECT_EQ(taskmap_find(m, task_mapping(u)), u);
  taskmap_purge(m);  // drops only t
  EXPECT_EQ(array_size(m.tasks), 1u);
  // Cancelling makes the task removable although its reply never came.
  task_cancel(u);
  taskmap_remove(m, u);
  EXPECT_TRUE(array_is_empty(m.tasks));

  // The mapping counter skips 0 when it wraps.
  m.next_mapping = 0;
  task_t<payload_t>* w = taskmap_add(m);
  EXPECT_EQ(task_mapping(w), 1u);
  EXPECT_EQ(m.next_mapping, 2u);
  task_cancel(w);
  taskmap_purge(m);
  taskmap_free(m);
}

TEST_F(ContainersTest, TaskMisuseIsReported) {
  allow_asserts();
  taskmap_t<payload_t> m;
  taskmap_init(m);
  // Unlike a miss in the hash table, looking up an unknown mapping asserts as well as returning
  // null.
  EXPECT_EQ(taskmap_find(m, 5), nullptr);
  EXPECT_NE(last_assert().find(": ASSERT: ok"), std::string::npos);
  task_t<payload_t>* t = taskmap_add(m);
  EXPECT_TRUE(task_complete(t, true));
  EXPECT_FALSE(task_complete(t, true));
  EXPECT_NE(last_assert().find("obj->num_pending > 0"), std::string::npos);
  taskmap_remove(m, t);
  taskmap_free(m);
}

}  // namespace
}  // namespace zu
