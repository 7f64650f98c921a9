/*
 * Checks that the queue hands out at most ten waiting commands in the order they came, and refuses
 * a further one instead of overwriting.
 */
#include "link/command_queue.h"

#include <gtest/gtest.h>

namespace nerim {
namespace {

TEST(CommandQueueTest, KeepsTenInOrderAndDropsTheEleventh) {
    CommandQueue q;
    for (int i = 1; i <= 11; ++i) {
        EXPECT_EQ(q.enqueue(i, 100 + i), i <= 10);
    }
    EXPECT_EQ(q.count(), 10u);
    for (int i = 1; i <= 10; ++i) {
        const QueuedCommand c = q.dequeue();
        EXPECT_EQ(c.code, i);
        EXPECT_EQ(c.parameter, 100 + i);
    }
    // An empty queue answers with code 0.
    EXPECT_EQ(q.dequeue().code, 0);
}

TEST(CommandQueueTest, ClearEmptiesAndTheRingWrapsAfterwards) {
    CommandQueue q;
    for (int i = 0; i < 7; ++i) {
        q.enqueue(3);
    }
    // Moves the read position off the start before the queue is cleared.
    q.dequeue();
    q.clear();
    EXPECT_EQ(q.count(), 0u);
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(q.enqueue(i));
    }
    EXPECT_FALSE(q.enqueue(99));
    // Taking one out frees exactly one place, and 11 lines up behind 10.
    EXPECT_EQ(q.dequeue().code, 1);
    EXPECT_TRUE(q.enqueue(11));
    for (int i = 2; i <= 11; ++i) {
        EXPECT_EQ(q.dequeue().code, i);
    }
}

}  // namespace
}  // namespace nerim
