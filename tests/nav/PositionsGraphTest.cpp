/*
 * Checks how PositionsGraph adds, removes and searches segments between points. A segment links
 * the nodes at its two ends both ways, and a node goes away with its last segment. findPathLength
 * gives the number of segments on the path found, or -1, while findPath gives a success flag with
 * the points passed. Each test builds its own graph from a few shared points, and the removal
 * tests also look into the node lists, where a broken link would show first.
 */
#include "PositionsGraph.h"
#include "Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pthread.h>

using Position = PositionsGraph::Position;
using Points = std::vector<Position>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Four different points, so each names a place of its own. Path lengths count segments, not
// distance: p1 to p2 to p3 covers 1 + 2 units and has length 2.
const Position p1(0, 0, 0);
const Position p2(1, 0, 0);
const Position p3(1, 2, 0);
const Position p4(-1, 0.5f, 3);

// Adds up over all nodes at the position instead of stopping at the first, since a segment from a
// point to itself leaves two nodes there. A position without a node gives 0.
size_t neighbourCount(const PositionsGraph& graph, const Position& at) {
    size_t count = 0;
    for (const PositionsGraph::PGNode* node : graph.getNodes()) {
        if (node->m_position == at) {
            count += node->m_neighbours.size();
        }
    }
    return count;
}

} // namespace

TEST(PositionsGraphTest, ChainIsFoundBothWays) {
    PositionsGraph graph;
    graph.addSegment(p1, p2);
    graph.addSegment(p2, p3);
    ASSERT_EQ(graph.getNodes().size(), 3u);
    EXPECT_EQ(graph.findPathLength(p1, p3), 2);
    EXPECT_EQ(graph.findPathLength(p3, p1), 2);
    // The points include both ends, so a path of two segments lists three.
    EXPECT_EQ(graph.findPath(p1, p3), std::make_pair(true, Points{p1, p2, p3}));
    EXPECT_EQ(graph.findPath(p3, p1), std::make_pair(true, Points{p3, p2, p1}));
    // The searches reset their marks, so asking again gives the same answer.
    EXPECT_EQ(graph.findPathLength(p1, p3), 2);
}

TEST(PositionsGraphTest, StartAndMissingPoints) {
    PositionsGraph graph;
    graph.addSegment(p1, p2);
    // A start that is also the goal is a path of no segments, with that one point in its list.
    EXPECT_EQ(graph.findPathLength(p1, p1), 0);
    EXPECT_EQ(graph.findPath(p2, p2), std::make_pair(true, Points{p2}));
    // p4 is in no segment, so there is no node to start from; the list of points then stays empty.
    EXPECT_EQ(graph.findPathLength(p4, p1), -1);
    EXPECT_EQ(graph.findPath(p4, p1), std::make_pair(false, Points{}));
    // Reachability is by exact equality: a point a hair away is another point.
    EXPECT_EQ(graph.findPathLength(p1, Position(1.0f + 1e-6f, 0, 0)), -1);
}

TEST(PositionsGraphTest, UnconnectedPartsHaveNoPath) {
    PositionsGraph graph;
    graph.addSegment(p1, p2);
    graph.addSegment(p3, p4);
    EXPECT_EQ(graph.findPathLength(p1, p4), -1);
    const auto [found, points] = graph.findPath(p1, p4);
    EXPECT_FALSE(found);
    // A failed search from a known start still lists that start. A caller must go by the flag and
    // not by whether the list is empty.
    EXPECT_EQ(points, Points{p1});
}

// The search takes the first path in the order segments were added, not the shortest.
TEST(PositionsGraphTest, FirstPathInNeighbourOrderWins) {
    struct Case {
        const char* name;
        std::vector<std::pair<Position, Position>> segments;
        Points path;
    };
    // In the second case p1's neighbours are p3 and then p2. The search follows p3 to its end
    // first and reaches p2 from there, so the answer has two segments although a direct one
    // exists. In the third, p4 leads nowhere and must not remain in the path.
    const Case cases[] = {
        {"direct segment first", {{p1, p2}, {p1, p3}, {p3, p2}}, {p1, p2}},
        {"detour added first", {{p1, p3}, {p1, p2}, {p3, p2}}, {p1, p3, p2}},
        {"dead end then the way", {{p1, p4}, {p1, p3}, {p3, p2}}, {p1, p3, p2}},
    };
    for (const Case& c : cases) {
        PositionsGraph graph;
        for (const auto& [a, b] : c.segments) {
            graph.addSegment(a, b);
        }
        EXPECT_EQ(graph.findPath(p1, p2), std::make_pair(true, c.path)) << c.name;
        EXPECT_EQ(graph.findPathLength(p1, p2), static_cast<int>(c.path.size()) - 1) << c.name;
    }
}

TEST(PositionsGraphTest, CyclesAreSearchedOnce) {
    PositionsGraph graph;
    graph.addSegment(p1, p2);
    graph.addSegment(p2, p3);
    graph.addSegment(p3, p1);
    // A segment from p1 to itself joins the ring of three, so the search meets both kinds of loop
    // and must still come to an end.
    graph.addSegment(p1, p1);
    EXPECT_EQ(graph.findPathLength(p1, p4), -1);
    // p1 became p2's neighbour before p3 did, so the direct step is found first.
    EXPECT_EQ(graph.findPath(p2, p1), std::make_pair(true, Points{p2, p1}));
}

TEST(PositionsGraphTest, RemovingTheOnlySegmentEmptiesTheGraph) {
    PositionsGraph graph;
    graph.addSegment(p1, p2);
    graph.removeSegment(p1, p2);
    EXPECT_TRUE(graph.getNodes().empty());

    graph.addSegment(p1, p2);
    // The ends are given the other way round: a segment has no direction, so this removes the one
    // just added.
    graph.removeSegment(p2, p1);
    EXPECT_TRUE(graph.getNodes().empty());
}

TEST(PositionsGraphTest, RemovingKeepsNodesThatStillHaveSegments) {
    PositionsGraph graph;
    graph.addSegment(p1, p2);
    graph.addSegment(p2, p3);
    // The same segment again is kept as a second link, so it takes two removals to part p1 from
    // p2.
    graph.addSegment(p1, p2);
    graph.removeSegment(p1, p2);
    EXPECT_EQ(graph.findPathLength(p1, p3), 2) << "the doubled segment is still there once";
    graph.removeSegment(p1, p2);
    // p1 has lost its last link and is gone, while p2 and p3 still hold each other.
    ASSERT_EQ(graph.getNodes().size(), 2u);
    EXPECT_EQ(graph.findPathLength(p1, p3), -1);
    EXPECT_EQ(graph.findPathLength(p2, p3), 1);
    EXPECT_EQ(neighbourCount(graph, p2), 1u);

    // A segment that does not exist changes nothing.
    graph.removeSegment(p2, p4);
    EXPECT_EQ(graph.getNodes().size(), 2u);
    EXPECT_EQ(neighbourCount(graph, p2), 1u);
}

TEST(PositionsGraphTest, SegmentFromAPointToItselfDoublesTheNode) {
    PositionsGraph graph;
    graph.addSegment(p1, p1);
    // The point gets two nodes at the same position, each the other's neighbour, instead of one
    // node that lists itself.
    ASSERT_EQ(graph.getNodes().size(), 2u);
    EXPECT_EQ(graph.getNodes()[0]->m_neighbours, std::vector<PositionsGraph::PGNode*>{graph.getNodes()[1]});
    EXPECT_EQ(graph.getNodes()[1]->m_neighbours, std::vector<PositionsGraph::PGNode*>{graph.getNodes()[0]});
    graph.removeSegment(p1, p1);
    EXPECT_TRUE(graph.getNodes().empty());
}

// Doubled points let a segment vanish from one end only; the node released afterwards must not be
// left in the other end's list, or the next search walks into freed memory (ASan checks this).
TEST(PositionsGraphTest, ReleasedNodesLeaveNoNeighbourBehind) {
    const Position p = p1, q = p2;
    PositionsGraph graph;
    graph.addSegment(p, q);
    graph.addSegment(p, p);
    graph.addSegment(q, p);
    graph.removeSegment(p, q);
    graph.removeSegment(p, p);
    for (const PositionsGraph::PGNode* node : graph.getNodes()) {
        for (const PositionsGraph::PGNode* neighbour : node->m_neighbours) {
            // The neighbour's address is only looked up among the live nodes and never followed,
            // so a stale pointer fails the test cleanly instead of being read.
            EXPECT_NE(std::find(graph.getNodes().begin(), graph.getNodes().end(), neighbour),
                      graph.getNodes().end());
        }
    }
    EXPECT_EQ(graph.findPathLength(q, p), -1);
}

// The search runs on a thread with a small stack: a search that recursed once per waypoint would
// overflow it on a chain this long.
TEST(PositionsGraphTest, LongChainIsSearchedOnASmallStack) {
    // 128 * 1024 bytes over 6000 waypoints leaves about 21 bytes for each, less than a call that
    // recursed per waypoint would need.
    const int length = 6000;
    PositionsGraph graph;
    for (int i = 0; i < length; ++i) {
        // Whole numbers of this size are exact in float, so the end of one segment equals the
        // start of the next and the chain has no gaps.
        graph.addSegment(Position(static_cast<float>(i), 0, 0), Position(static_cast<float>(i + 1), 0, 0));
    }
    // A pthread takes a single pointer, so the graph, the goal and the place for the result travel
    // together. The object lives on this test's stack, which holds because the thread is joined
    // before the test ends.
    struct Search {
        PositionsGraph* graph;
        int length;
        int result;
    } search{&graph, length, 0};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Checked because a refused size would leave the default, much larger stack, and the test
    // would then prove nothing.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 128 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      auto* s = static_cast<Search*>(argument);
                      s->result = s->graph->findPathLength(Position(0, 0, 0),
                                                           Position(static_cast<float>(s->length), 0, 0));
                      return nullptr;
                  },
                  &search),
              0);
    // The result may only be read after the join, which ends the thread's use of both the graph
    // and the structure.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(search.result, length);
}

TEST(PositionsGraphTest, ClearEmptiesTheGraph) {
    PositionsGraph graph;
    graph.addSegment(p1, p2);
    graph.addSegment(p3, p4);
    graph.clear();
    EXPECT_TRUE(graph.getNodes().empty());
    EXPECT_EQ(graph.findPathLength(p1, p2), -1);
    // A cleared graph must take new segments, without meeting traces of its former nodes.
    graph.addSegment(p1, p2);
    EXPECT_EQ(graph.findPathLength(p1, p2), 1);
}

TEST(PositionsGraphTest, DebugListingShowsNodesAndNeighbours) {
    PositionsGraph graph;
    graph.addSegment(p1, p2);
    graph.addSegment(p1, Position(0.5f, -2, 3));
    // The indentation is state shared through Utils, so a depth left over from elsewhere would
    // shift every expected line.
    Utils::resetIndentation();
    CaptureStdout();
    graph.printDebug();
    // Nodes and neighbours appear in the order they were added. Each segment shows at both of its
    // ends, so two segments give four indented lines under three nodes.
    EXPECT_EQ(GetCapturedStdout(), "BasicVector<3,?(sizeof=4)> (0;0;0;):\n"
                                   "  BasicVector<3,?(sizeof=4)> (1;0;0;)\n"
                                   "  BasicVector<3,?(sizeof=4)> (0.5;-2;3;)\n"
                                   "BasicVector<3,?(sizeof=4)> (1;0;0;):\n"
                                   "  BasicVector<3,?(sizeof=4)> (0;0;0;)\n"
                                   "BasicVector<3,?(sizeof=4)> (0.5;-2;3;):\n"
                                   "  BasicVector<3,?(sizeof=4)> (0;0;0;)\n");
}
