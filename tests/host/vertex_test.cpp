// The shared vertex handle: creation, sharing, ids and freeing.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "host/vertex.h"

namespace {

// Counts live instances, to see when the shared content is freed.
struct Tracked {
  // Shared by all tests here, so a test compares it with the value it had at the start.
  static int alive;
  double value = 0;
  Tracked() { ++alive; }
  // Copies are counted too, since the destructor lowers the count for them as well.
  Tracked(const Tracked& o) : value(o.value) { ++alive; }
  ~Tracked() { --alive; }
};
int Tracked::alive = 0;

TEST(Vertex, NewVertexHasZeroContentCountOneAndTheNextId) {
  // The counter is global and other tests advance it, so ids are checked relative to its value
  // here.
  const int before = graph::vertex_counter;
  graph::Vertex<Tracked> a;
  graph::Vertex<Tracked> b;
  EXPECT_EQ(a.id(), before);
  EXPECT_EQ(b.id(), before + 1);
  EXPECT_EQ(graph::vertex_counter, before + 2);
  EXPECT_EQ(a->value, 0.0);
  EXPECT_EQ(a.count(), 1);
}

TEST(Vertex, CopiesShareContentAndTheLastOneFreesIt) {
  const int alive = Tracked::alive;
  const int before = graph::vertex_counter;
  {
    graph::Vertex<Tracked> a;
    {
      graph::Vertex<Tracked> b = a;
      std::vector<graph::Vertex<Tracked>> many(3, a);
      // One for a, one for b and three in the vector.
      EXPECT_EQ(a.count(), 5);
      b->value = 4.5;
      EXPECT_EQ(a->value, 4.5);
      EXPECT_EQ(many[2]->value, 4.5);
      EXPECT_EQ(b.id(), a.id());
      EXPECT_EQ(Tracked::alive, alive + 1);
    }
    EXPECT_EQ(a.count(), 1);
    // This takes the second id of the test, which the assignment below does not give back; hence
    // before + 2 at the end.
    graph::Vertex<Tracked> c;
    c = a;  // the old content of c goes with its only handle
    EXPECT_EQ(Tracked::alive, alive + 1);
    EXPECT_EQ(a.count(), 2);
  }
  EXPECT_EQ(Tracked::alive, alive);
  EXPECT_EQ(graph::vertex_counter, before + 2) << "copies take no id";
}

TEST(Vertex, EmptyHandleIsValidAndFreesNothing) {
  const int before = graph::vertex_counter;
  graph::Vertex<Tracked> empty(nullptr);
  EXPECT_TRUE(empty.isNull());
  EXPECT_EQ(empty.count(), 0);
  graph::Vertex<Tracked> copy = empty;
  EXPECT_TRUE(copy.isNull());
  graph::Vertex<Tracked> moved = std::move(copy);
  EXPECT_TRUE(moved.isNull());
  EXPECT_EQ(graph::vertex_counter, before);
}

TEST(Vertex, MoveTransfersWithoutChangingTheCount) {
  graph::Vertex<Tracked> a;
  graph::Vertex<Tracked> b = a;
  graph::Vertex<Tracked> c = std::move(b);
  // Reading b after the move is intended: a moved-from handle must be null. The count of 2 below
  // is then a and c.
  EXPECT_TRUE(b.isNull());
  EXPECT_EQ(a.count(), 2);
  EXPECT_EQ(c, a);
}

// Ids count on past INT_MAX by wrapping to INT_MIN, defined behaviour.
TEST(Vertex, IdsWrapAfterIntMax) {
  // The counter is put back at the end so that later tests do not start from wrapped ids. The
  // checks between are EXPECT, which carry on after a failure, so the restoring line is still
  // reached.
  const int saved = graph::vertex_counter;
  graph::vertex_counter = INT_MAX - 1;
  graph::Vertex<Tracked> a, b, c;
  EXPECT_EQ(a.id(), INT_MAX - 1);
  EXPECT_EQ(b.id(), INT_MAX);
  EXPECT_EQ(c.id(), INT_MIN);
  EXPECT_EQ(graph::vertex_counter, INT_MIN + 1);
  graph::vertex_counter = saved;
}

}  // namespace
