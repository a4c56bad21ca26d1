#include "zu/core/core_version.h"
#include "zu_test.h"

namespace zu::test {
namespace {

class VersionTest : public CoreTest {};

TEST_F(VersionTest, NewStampsAreDistinctAndCountChanges) {
  version_t a, b, seen;
  version_init(a);
  version_init(seen);
  EXPECT_FALSE(version_is_valid(a));
  version_new(a);
  version_new(b);
  EXPECT_TRUE(version_is_valid(a));
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.counter, 1);
  EXPECT_EQ(b.counter, 1);

  // A holder keeps a copy and learns of a change by comparing.
  EXPECT_TRUE(version_update(seen, a));
  EXPECT_FALSE(version_update(seen, a));
  EXPECT_TRUE(version_eq(seen, a));
  version_increment(a);
  EXPECT_TRUE(version_ne(seen, a));
  EXPECT_TRUE(version_update(seen, a));
  EXPECT_EQ(seen.counter, 2);
  // Same counter, other object: still a change.
  version_increment(b);
  EXPECT_TRUE(version_ne(a, b));

  version_clear(a);
  EXPECT_FALSE(version_is_valid(a));
}

TEST_F(VersionTest, EveryCoreStartsTheCounterAfresh) {
  // The start-up's own records take the first ids, the same ones every time; a
  // core brought up again gives the same ids again instead of going on.
  version_t a, b, c;
  version_new(a);
  version_new(b);
  EXPECT_GE(a.id, 1);
  EXPECT_EQ(b.id, a.id + 1);
  context_destroy();
  context_create();
  version_new(c);
  EXPECT_EQ(c.id, a.id);
}

}  // namespace
}  // namespace zu::test
