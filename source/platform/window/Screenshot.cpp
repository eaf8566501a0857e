/*
 * Collects screenshot requests and serves them at the next buffer swap. The request functions only
 * note what is wanted, in two file-level variables; beforeSwap turns those notes into calls of
 * saveNow, which reads the finished frame back from OpenGL, turns it upright and writes a PNG.
 * Reading therefore needs the current context and has to come before the swap.
 */
#include "Screenshot.h"

#include "FileUtil.h"
#include "HeadlessContext.h"
#include "Image.h"
#include "OpenGL.h"
#include "ReplayDrawing.h"
#include "Session.h"
#include "Utils.h"

// GLEW must come before every other GL header.
#include <GL/glew.h>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace Screenshot {

namespace {

std::vector<std::string> s_requested;
// A flag, not a count: several numbered requests before one swap give one picture.
bool s_numberedRequested = false;

std::string nextNumberedPath() {
    const std::filesystem::path folder = Utils::convertWStringToString(FileUtil::getAppDataFolderPath());
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // Takes the first free number, so gaps are filled: with 0001 and 0003 on disk, the next
    // picture is 0002.
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "screenshot-%04d.png", n);
        if (!std::filesystem::exists(folder / name)) {
            return (folder / name).string();
        }
    }
}

} // namespace

void request(const std::string& path) {
    s_requested.push_back(path);
}

void requestNumbered() {
    s_numberedRequested = true;
}

bool saveNow(const std::string& path) {
    const CoreUtils::BasicVector<2, int> size = OpenGL::getWindowRealSize();
    const int width = size.x();
    const int height = size.y();
    if (width <= 0 || height <= 0) {
        Utils::warningMessageToUser("No picture to save in " + path + ": the window has no size");
        return false;
    }
    if (!ReplayDrawing::isDrawingIntoWindow()) {
        Utils::warningMessageToUser(
            "No picture to save in " + path +
            ": the replay did not draw this frame (--draw-every-frame draws them all)");
        return false;
    }
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // With the default alignment of 4, rows would be padded and overrun the tightly sized buffer:
    // a width of 5 needs 15 bytes a row but would be written as 16. The caller's setting is put
    // back after the read.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (HeadlessContext::isOpen()) {
        HeadlessContext::beginReading();
    } else {
        glReadBuffer(GL_BACK);
    }
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    if (HeadlessContext::isOpen()) {
        HeadlessContext::endReading();
    }
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // OpenGL's rows run from the bottom; a picture file's from the top.
    const size_t row = static_cast<size_t>(width) * 3;
    // Half the rows are enough, since each swap settles two. With height 5, rows 0 and 4 then 1
    // and 3 change places and row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        std::swap_ranges(pixels.begin() + y * row, pixels.begin() + (y + 1) * row,
                         pixels.begin() + (height - 1 - y) * row);
    }
    return Image::writePng(path, pixels.data(), width, height, 3);
}

void beforeSwap() {
    // A session's pictures are not the program's doing: they stay out of its log, which a replay
    // reproduces line for line.
    if (Session::isActive()) {
        if (const auto path = Session::screenshotPathBeforeSwap()) {
            saveNow(*path);
        }
    }
    if (s_numberedRequested) {
        s_numberedRequested = false;
        s_requested.push_back(nextNumberedPath());
    }
    for (const std::string& path : s_requested) {
        if (saveNow(path)) {
            Utils::print("Saved screenshot: " + path + "\n");
        }
    }
    // Failed requests are dropped too, so they are not tried again on every later frame.
    s_requested.clear();
}

} // namespace Screenshot
