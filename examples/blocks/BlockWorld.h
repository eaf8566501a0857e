// The block world of the blocks example (and of the block-world benchmark): 64 x 64 columns of
// unit blocks, 1 to 8 high, kept in 16 chunks of 16 x 8 x 16, each chunk merged so that its faces
// keep one texture tile per block, uploaded to one vertex buffer group per chunk. Grass on top,
// dirt under it, stone below, from three 16 x 16 pictures drawn with nearest filtering.

#pragma once

#include <pipspire/BasicQuad.h>
#include <pipspire/BlockChunks.h>
#include <pipspire/Cube3D.h>
#include <pipspire/Material.h>
#include <pipspire/Utils.h>
#include <pipspire/VBOGroup.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

class BlockWorld {
public:
    using Vec3 = CoreUtils::BasicVector<3, float>;
    using Cell = CoreUtils::BasicVector<3, int>;
    static constexpr int SIDE = 64;
    static constexpr int HEIGHT = 8;
    enum Type : Meshes3D::BlockChunks::BlockType { GRASS = 1, DIRT = 2, STONE = 3 };

    BlockWorld()
        : m_grass("data/blocks/grass.png", false, TextureSampling::pixelArt()),
          m_dirt("data/blocks/dirt.png", false, TextureSampling::pixelArt()),
          m_stone("data/blocks/stone.png", false, TextureSampling::pixelArt()),
          m_chunks(Cell(SIDE, HEIGHT, SIDE), Cell(16, HEIGHT, 16)) {
        m_chunks.setLook(GRASS, Meshes3D::BlockChunks::Look(&m_grass, &m_dirt, &m_dirt));
        m_chunks.setLook(DIRT, Meshes3D::BlockChunks::Look(&m_dirt));
        m_chunks.setLook(STONE, Meshes3D::BlockChunks::Look(&m_stone));
        for (int x = 0; x < SIDE; ++x) {
            for (int z = 0; z < SIDE; ++z) {
                int const top = heightAt(x, z);
                for (int y = 0; y < top; ++y) {
                    Type const type = y == top - 1 ? GRASS : (y >= top - 3 ? DIRT : STONE);
                    m_chunks.setBlock(x, y, z, type);
                }
            }
        }
        m_groups.resize(static_cast<std::size_t>(m_chunks.getNbChunks()));
        rebuild();
    }

    ~BlockWorld() {
        // The buffers go before the materials they draw with.
        m_groups.clear();
    }

    BlockWorld(BlockWorld const&) = delete;
    BlockWorld& operator=(BlockWorld const&) = delete;

    // Rolling hills between 1 and 8 blocks.
    static int heightAt(int x, int z) {
        double const h = 4.5 + 2.4 * std::sin(x * 0.17) * std::cos(z * 0.13) + 1.2 * std::sin((x + z) * 0.31);
        return std::max(1, std::min(HEIGHT, static_cast<int>(h)));
    }

    void draw(Vec3 const& eye) const {
        for (auto const& group : m_groups) {
            if (group) {
                group->draw(eye, false);
            }
        }
    }

    int getTriangleCount() const {
        int count = 0;
        for (auto const& group : m_groups) {
            count += group ? group->getTriangleCount() : 0;
        }
        return count;
    }
    int getNbChunks() const { return m_chunks.getNbChunks(); }
    Meshes3D::BlockChunks const& getChunks() const { return m_chunks; }
    double getLastRebuildMs() const { return m_lastRebuildMs; }
    int getLastRebuildCount() const { return m_lastRebuildCount; }

    // Removes the first block along the ray; the cell removed, if any.
    std::optional<Cell> removeAlong(Vec3 const& origin, Vec3 const& direction) {
        Meshes3D::BlockRayCast::Hit const hit = m_chunks.castRay(origin, direction, 500.0f);
        if (!hit.found) {
            return std::nullopt;
        }
        Cell const cell(hit.cell[0], hit.cell[1], hit.cell[2]);
        m_chunks.setBlock(cell.x(), cell.y(), cell.z(), Meshes3D::BlockChunks::EMPTY);
        rebuild();
        return cell;
    }

    // Places a stone block against the face the ray meets first; the cell filled, if any.
    std::optional<Cell> placeAlong(Vec3 const& origin, Vec3 const& direction) {
        Meshes3D::BlockRayCast::Hit const hit = m_chunks.castRay(origin, direction, 500.0f);
        if (!hit.found || hit.face == Meshes3D::BlockRayCast::NO_FACE) {
            return std::nullopt;
        }
        static int const OUTWARD[6][3] = {{0, 1, 0},  {0, -1, 0}, {0, 0, 1},
                                          {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
        int const* d = OUTWARD[hit.face];
        Cell const cell(hit.cell[0] + d[0], hit.cell[1] + d[1], hit.cell[2] + d[2]);
        if (!m_chunks.setBlock(cell.x(), cell.y(), cell.z(), STONE)) {
            return std::nullopt;
        }
        rebuild();
        return cell;
    }

private:
    // Rebuilds the chunks a change touched and uploads them again.
    void rebuild() {
        auto const start = std::chrono::steady_clock::now();
        std::vector<int> const rebuilt = m_chunks.rebuild();
        m_lastRebuildMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        m_lastRebuildCount = static_cast<int>(rebuilt.size());
        for (int c : rebuilt) {
            auto group = std::make_unique<VBOGroup>();
            // The world is picked by the block ray cast, so the groups keep no copy for picking.
            group->removeFromPicking();
            for (Meshes3D::BlockChunks::Part const& part : m_chunks.getParts(c)) {
                std::vector<Meshes3D::BasicQuad> quads;
                quads.reserve(part.quads->getNbQuads());
                for (unsigned q = 0; q < part.quads->getNbQuads(); ++q) {
                    quads.push_back(*part.quads->getData(q));
                }
                if (!quads.empty()) {
                    group->insert(part.material, static_cast<int>(quads.size()), quads.data());
                }
            }
            m_groups[static_cast<std::size_t>(c)] = std::move(group);
        }
    }

    Material m_grass;
    Material m_dirt;
    Material m_stone;
    Meshes3D::BlockChunks m_chunks;
    std::vector<std::unique_ptr<VBOGroup>> m_groups;
    double m_lastRebuildMs = 0.0;
    int m_lastRebuildCount = 0;
};
