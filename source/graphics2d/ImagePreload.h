#pragma once

#include "Image.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/// PNG files of the working directory decoded ahead, on worker threads, while the engine and the
/// game start on the main thread. The workers only read and decode into memory: they never log,
/// raise or touch the graphics driver, so whatever a load logs or raises still happens on the main
/// thread, at the moment and in the order the game loads. Pictures are decoded in list order.
class ImagePreload {
public:
    /// Starts decoding at once; a name listed twice is decoded once.
    explicit ImagePreload(const std::vector<std::string>& fileNames);
    /// Lets each worker finish the file it is on, then drops every picture nobody took.
    ~ImagePreload();

    ImagePreload(const ImagePreload&) = delete;
    ImagePreload& operator=(const ImagePreload&) = delete;

    /// The picture decoded ahead for this name, handed out once. None when the name was not
    /// listed, was taken already, failed to read or decode, or no longer names the file that was
    /// decoded: the caller then loads the file itself, with the usual errors. Waits for a worker
    /// that is decoding it, and decodes it here when no worker has begun it yet.
    std::optional<Image::Decoded> take(const std::string& fileName);

    /// The engine's preload, or null when there is none.
    static ImagePreload* instance() { return s_instance; }

private:
    /// Which file was read: a file replaced or changed since is not the one the game asks for.
    struct FileStamp {
        unsigned long long device = 0, inode = 0;
        long long size = -1, modifiedNs = -1;
        bool operator==(const FileStamp& other) const;
    };
    enum class State { QUEUED, DECODING, DONE, TAKEN };
    struct Entry {
        std::string fileName;
        State state = State::QUEUED;
        Image::Decoded decoded;
        FileStamp stamp;
    };

    void work();
    static void load(Entry& entry);
    static std::optional<FileStamp> stampOf(int fd);

    static ImagePreload* s_instance;

    std::mutex m_mutex;
    std::condition_variable m_decoded;
    std::vector<Entry> m_entries;
    size_t m_nextQueued = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};
