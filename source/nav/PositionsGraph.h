#pragma once

#include "BasicVector.h"

#include <utility>
#include <vector>

/// An undirected graph of 3D waypoints joined by segments. Points are matched by exact equality, and
/// the search is depth-first: it answers whether a point can be reached and gives the first path
/// found in neighbour order, not the shortest one.
class PositionsGraph {
public:
    using Position = CoreUtils::BasicVector<3, float>;

    /// One position and the nodes joined to it.
    struct PGNode {
        explicit PGNode(const Position& position) : m_position(position) {}

        Position m_position;
        /// Not owned; in the order the segments were added, a segment added twice appears twice.
        std::vector<PGNode*> m_neighbours;
        bool m_visited = false;
    };

    PositionsGraph() = default;
    ~PositionsGraph();
    PositionsGraph(const PositionsGraph&) = delete;
    PositionsGraph& operator=(const PositionsGraph&) = delete;

    void clear();
    /// Joins the last nodes at a and at b, creating them when missing. A segment from a point to
    /// itself creates a second node at that point.
    void addSegment(const Position& a, const Position& b);
    /// Removes the segment from both ends; an end left without neighbours leaves the graph.
    void removeSegment(const Position& a, const Position& b);
    /// Number of segments of the first path found, or -1.
    int findPathLength(const Position& from, const Position& to) const;
    /// The points of the first path found, from and to included. When nothing is found the list holds
    /// only the start, or nothing when the start is not in the graph.
    std::pair<bool, std::vector<Position>> findPath(const Position& from, const Position& to) const;
    void printDebug() const;

    /// In creation order.
    const std::vector<PGNode*>& getNodes() const { return m_nodes; }

private:
    PGNode* findLastNode(const Position& position) const;
    /// The nodes of the first path from the start to a node at `to`; empty when there is none.
    std::vector<PGNode*> searchPath(PGNode* start, const Position& to) const;
    /// Takes out of the graph the first node at `from` that is left without neighbours once its
    /// first neighbour at `to` is gone. The node is returned, still allocated, for the caller to
    /// release once no scan needs it any more.
    PGNode* detachScan(const Position& from, const Position& to);
    void release(PGNode* node);

    std::vector<PGNode*> m_nodes;
};
