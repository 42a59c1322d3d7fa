// Where the texture pool starts inside its heap block.
#include <gtest/gtest.h>

#include "show/show.h"

namespace {

TEST(TexturePool, StartsAtTheNextPageBoundaryStrictlyAboveTheBlock) {
  struct Case {
    uintptr_t start;
    uintptr_t pool;
  };
  const Case cases[] = {
      {0x20000, 0x40000},  // already on a boundary: the next one
      {0x20001, 0x40000},
      {0x3FFFF, 0x40000},
      {0x12345678, 0x12360000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const uintptr_t pool = c.start + TexturePoolOffset(c.start);
    EXPECT_EQ(pool, c.pool);
    EXPECT_LE(pool + 3 * kTexturePageBytes, c.start + kTextureBlockBytes);  // three pages inside
  }
}

}  // namespace
