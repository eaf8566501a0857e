/*
 * Keeps waypoints as heap nodes owned by one list, each with plain pointers to its neighbours, and
 * answers path queries on them. Adding a segment writes the link into both end nodes; removing one
 * takes it out of both and frees an end left without links. Both path queries choose a start node
 * and share one depth-first search. That search keeps its visited marks in the nodes, so two
 * queries must not run on one graph at once, although they are const.
 */
#include "PositionsGraph.h"

#include "Utils.h"

#include <algorithm>
#include <sstream>

PositionsGraph::~PositionsGraph() {
    clear();
}

void PositionsGraph::clear() {
    for (PGNode* node : m_nodes) {
        delete node;
    }
    m_nodes.clear();
}

void PositionsGraph::addSegment(const Position& a, const Position& b) {
    PGNode* nodeA = nullptr;
    PGNode* nodeB = nullptr;
    // The scan runs to the end, so among several nodes at one position the last wins, as in
    // findLastNode. When a equals b the first branch takes every match and nodeB stays null.
    for (PGNode* node : m_nodes) {
        if (node->m_position == a) {
            nodeA = node;
        } else if (node->m_position == b) {
            nodeB = node;
        }
    }
    if (!nodeA) {
        nodeA = new PGNode(a);
        m_nodes.push_back(nodeA);
    }
    if (!nodeB) {
        nodeB = new PGNode(b);
        m_nodes.push_back(nodeB);
    }
    nodeB->m_neighbours.push_back(nodeA);
    nodeA->m_neighbours.push_back(nodeB);
}

PositionsGraph::PGNode* PositionsGraph::detachScan(const Position& from, const Position& to) {
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        PGNode* node = *it;
        if (!(node->m_position == from)) {
            continue;
        }
        auto& neighbours = node->m_neighbours;
        // Only the first link to that position goes, so a segment added twice needs two removals.
        // With A-B and B-C, removing A-B detaches A, while B still has C and stays.
        auto neighbour = std::find_if(neighbours.begin(), neighbours.end(),
                                      [&](const PGNode* n) { return n->m_position == to; });
        if (neighbour != neighbours.end()) {
            neighbours.erase(neighbour);
        }
        if (neighbours.empty()) {
            // Erasing invalidates the iterator, so the scan has to return here. A node that keeps
            // other neighbours does not end it, and later nodes at the same position are tried
            // too.
            m_nodes.erase(it);
            return node;
        }
    }
    return nullptr;
}

void PositionsGraph::removeSegment(const Position& a, const Position& b) {
    // The second scan still compares against the node the first one detached, so releasing waits
    // until both are done.
    PGNode* detachedA = detachScan(a, b);
    PGNode* detachedB = detachScan(b, a);
    release(detachedA);
    release(detachedB);
}

// Segments removed from one end only (possible once points or segments are doubled) could leave
// a pointer to the released node behind; no neighbour list may keep one.
void PositionsGraph::release(PGNode* node) {
    // Null is the ordinary case of an end that still has other segments.
    if (!node) {
        return;
    }
    for (PGNode* other : m_nodes) {
        auto& neighbours = other->m_neighbours;
        neighbours.erase(std::remove(neighbours.begin(), neighbours.end(), node), neighbours.end());
    }
    delete node;
}

PositionsGraph::PGNode* PositionsGraph::findLastNode(const Position& position) const {
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
        if ((*it)->m_position == position) {
            return *it;
        }
    }
    return nullptr;
}

// Depth-first with an explicit stack, so a long chain of waypoints cannot exhaust the call stack;
// it visits in the same order as the recursive search would.
std::vector<PositionsGraph::PGNode*> PositionsGraph::searchPath(PGNode* start, const Position& to) const {
    // Marks left by the previous search would hide nodes from this one.
    for (PGNode* node : m_nodes) {
        node->m_visited = false;
    }
    start->m_visited = true;
    std::vector<PGNode*> path{start};
    if (start->m_position == to) {
        return path;
    }
    // Runs parallel to path: for each node on it, the index of the neighbour to try next.
    std::vector<size_t> nextNeighbour{0};
    while (!path.empty()) {
        PGNode* node = path.back();
        size_t& next = nextNeighbour.back();
        // Dead end: step back, leaving the node marked so it is not entered again. If B leads
        // nowhere, the path goes A, A-B, A, A-C; once the start is popped too, the empty path
        // means not found.
        if (next == node->m_neighbours.size()) {
            path.pop_back();
            nextNeighbour.pop_back();
            continue;
        }
        PGNode* neighbour = node->m_neighbours[next++];
        if (neighbour->m_visited) {
            continue;
        }
        neighbour->m_visited = true;
        path.push_back(neighbour);
        if (neighbour->m_position == to) {
            return path;
        }
        nextNeighbour.push_back(0);
    }
    return path;
}

int PositionsGraph::findPathLength(const Position& from, const Position& to) const {
    PGNode* start = findLastNode(from);
    if (!start) {
        return -1;
    }
    const std::vector<PGNode*> path = searchPath(start, to);
    // A path of three nodes has two segments; from equal to to gives 0.
    return path.empty() ? -1 : static_cast<int>(path.size()) - 1;
}

std::pair<bool, std::vector<PositionsGraph::Position>> PositionsGraph::findPath(const Position& from,
                                                                                const Position& to) const {
    PGNode* start = findLastNode(from);
    if (!start) {
        return {false, {}};
    }
    const std::vector<PGNode*> path = searchPath(start, to);
    if (path.empty()) {
        return {false, {start->m_position}};
    }
    std::vector<Position> points;
    points.reserve(path.size());
    for (const PGNode* node : path) {
        points.push_back(node->m_position);
    }
    return {true, points};
}

void PositionsGraph::printDebug() const {
    for (const PGNode* node : m_nodes) {
        std::ostringstream line;
        line << node->m_position << ":\n";
        Utils::print(line.str());
        for (const PGNode* neighbour : node->m_neighbours) {
            std::ostringstream neighbourLine;
            neighbourLine << "  " << neighbour->m_position << "\n";
            Utils::print(neighbourLine.str());
        }
    }
}
