// Reading Wavefront OBJ models: good files become parts per material with the engine's texture
// and winding conventions; damaged files give a message, never a crash or a half model.

#include "ModelFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A unit square in z = 0 facing +z, textured, and one red triangle above it with its own
// material and no texture coordinates or normals.
char const* const OBJ = "mtllib scene.mtl\n"
                        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 0\nv 1 2 0\nv 0.5 3 0\n"
                        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                        "vn 0 0 1\n"
                        "usemtl stone\n"
                        "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
                        "usemtl red\n"
                        "f 5 6 7\n";
// Kd and d together make a part's colour: red becomes (1, 0, 0, 0.5), with d as the alpha. Only
// stone names a picture.
char const* const MTL = "newmtl stone\nKd 1 1 1\nmap_Kd stone.png\n"
                        "newmtl red\nKd 1 0 0\nd 0.5\n";

// Gives each test a folder of its own in the system's temporary directory and deletes it
// afterwards. The process id in the name keeps test processes running at the same time apart.
class ModelFileTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("pipspire-model-" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "models");
    }
    void TearDown() override { fs::remove_all(m_folder); }
    // Writes the bytes unchanged, zero bytes included, and returns the full path. The temporary
    // stream closes at the end of its statement, so the file is complete before load() opens it.
    // The models folder must exist already.
    std::string write(std::string const& name, std::string const& text) const {
        fs::path const path = m_folder / "models" / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path m_folder;
};

TEST_F(ModelFileTest, AModelBecomesOnePartPerMaterialInTheEngineConventions) {
    std::string const path = write("scene.obj", OBJ);
    write("scene.mtl", MTL);
    // The content is no picture: load() needs the file to be there but does not decode it.
    write("stone.png", "not read here");
    ModelFile::Model model;
    std::string error;
    ASSERT_TRUE(ModelFile::load(path, model, error)) << error;
    ASSERT_EQ(model.parts.size(), 2u);
    // The square is split into two triangles, and the red face adds the third.
    EXPECT_EQ(model.triangleCount(), 3);

    ModelFile::Part const& stone = model.parts[0];
    EXPECT_EQ(stone.textureFile, (m_folder / "models" / "stone.png").string());
    ASSERT_EQ(stone.vertices.size(), 6u);
    // Every triangle is clockwise seen from the front (+z), as triangle buffers face.
    for (std::size_t t = 0; t < 6; t += 3) {
        auto const& a = stone.vertices[t].position;
        auto const& b = stone.vertices[t + 1].position;
        auto const& c = stone.vertices[t + 2].position;
        // This is the z part of the cross product of two edges, negative for clockwise corners.
        // For (0, 0), (1, 1), (1, 0) it is 1 * 0 - 1 * 1 = -1.
        EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f) << "triangle " << t / 3;
    }
    // vt (1, 1) at the corner (1, 1) is the picture's top right: v runs the other way in textures.
    int corners = 0;
    // In the file each corner's vt equals its x and y, so the expected coordinates follow from the
    // position: the corner (1, 1) must get (1, 0).
    for (auto const& v : stone.vertices) {
        EXPECT_FLOAT_EQ(v.texCoord[0], v.position.x);
        EXPECT_FLOAT_EQ(v.texCoord[1], 1.0f - v.position.y);
        EXPECT_FLOAT_EQ(v.normal.z, 1.0f);
        EXPECT_FLOAT_EQ(v.color.x, 1.0f);
        corners += v.position.x == 1.0f && v.position.y == 1.0f ? 1 : 0;
    }
    // Makes sure the loop met that corner at all. It occurs once or twice, depending on which
    // diagonal splits the square.
    EXPECT_GE(corners, 1);

    ModelFile::Part const& red = model.parts[1];
    EXPECT_TRUE(red.textureFile.empty());
    EXPECT_EQ(red.colour, (CoreUtils::BasicVector<4, float>(1, 0, 0, 0.5f)));
    ASSERT_EQ(red.vertices.size(), 3u);
    // No normals in the file: the face's own, toward +z for counter-clockwise corners.
    EXPECT_FLOAT_EQ(red.vertices[0].normal.z, 1.0f);
    // The material's colour is copied into the vertices, alpha included.
    EXPECT_FLOAT_EQ(red.vertices[2].color.y, 0.0f);
    EXPECT_FLOAT_EQ(red.vertices[2].color.w, 0.5f);

    // The bounds span both parts: y reaches 3 only through the tip of the red triangle.
    EXPECT_EQ(model.min, (CoreUtils::BasicVector<3, float>(0, 0, 0)));
    EXPECT_EQ(model.max, (CoreUtils::BasicVector<3, float>(1, 3, 0)));
}

TEST_F(ModelFileTest, DamagedOrMissingFilesGiveAReasonAndNoModel) {
    std::string const obj = OBJ;
    // Each case says which files exist and which words the message must contain. The cut at 12
    // characters leaves "f 1/1/1 2/2/", which ends inside the second corner. The binary text is
    // given its length of 18, since it would otherwise end at its first zero byte.
    struct Case {
        char const* name;
        std::string obj; // empty name below: not written
        bool writeObj;
        bool writeMtl;
        bool writeTexture;
        char const* reason;
    } const cases[] = {
        {"missing file", "", false, false, false, "Could not open model"},
        {"empty file", "", true, false, false, "no faces"},
        {"truncated in a face", obj.substr(0, obj.find("f 1/1/1") + 12), true, true, true, "parse `f' line"},
        {"truncated before the faces", obj.substr(0, obj.find("vt 0 0")), true, true, true, "no faces"},
        {"face naming a vertex that is not there", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", true, false, false,
         "does not have"},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), true, false, false,
         "no faces"},
        {"material file missing", obj, true, false, true, "material file"},
        {"texture missing", obj, true, true, false, "texture"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty folder; a material file or texture left by the case
        // before would hide that it is missing.
        fs::remove_all(m_folder / "models");
        fs::create_directories(m_folder / "models");
        // Built here and not taken from write(), because the first case writes no model at all.
        std::string const path = (m_folder / "models" / "scene.obj").string();
        if (c.writeObj) {
            write("scene.obj", c.obj);
        }
        if (c.writeMtl) {
            write("scene.mtl", MTL);
        }
        if (c.writeTexture) {
            write("stone.png", "x");
        }
        ModelFile::Model model;
        std::string error;
        EXPECT_FALSE(ModelFile::load(path, model, error));
        // The message must name the model's path as well as the reason, even when the fault is in
        // the material file or the texture.
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ModelFileParse, TextsInMemoryReadAsFilesDo) {
    ModelFile::Model model;
    std::string error;
    ASSERT_TRUE(ModelFile::parse(OBJ, MTL, model, error)) << error;
    EXPECT_EQ(model.parts.size(), 2u);
    // parse() knows no folder, so the texture name stays as written, whereas load() puts the
    // model's folder in front.
    EXPECT_EQ(model.parts[0].textureFile, "stone.png");
    // A face with two corners encloses no area and must be refused with a message.
    EXPECT_FALSE(ModelFile::parse("v 1 2 3\nf 1 1\n", "", model, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
