#include "ImagePreload.h"

#include "FileUtil.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

ImagePreload* ImagePreload::s_instance = nullptr;

bool ImagePreload::FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs;
}

ImagePreload::ImagePreload(const std::vector<std::string>& fileNames) {
    for (const std::string& name : fileNames) {
        const bool listed = std::any_of(m_entries.begin(), m_entries.end(),
                                        [&](const Entry& entry) { return entry.fileName == name; });
        if (!listed) {
            m_entries.emplace_back();
            m_entries.back().fileName = name;
        }
    }
    // The main thread has the window and the driver to start meanwhile, and decodes what no worker
    // has begun when it needs it, so one worker per core keeps every core busy.
    const size_t workers =
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), m_entries.size());
    try {
        for (size_t i = 0; i < workers; ++i) {
            m_workers.emplace_back(&ImagePreload::work, this);
        }
    } catch (const std::system_error&) {
        // Fewer workers, or none: the main thread decodes the rest when it loads them.
    }
    s_instance = this;
}

ImagePreload::~ImagePreload() {
    if (s_instance == this) {
        s_instance = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

void ImagePreload::work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (m_nextQueued < m_entries.size() && m_entries[m_nextQueued].state != State::QUEUED) {
            ++m_nextQueued;
        }
        if (m_stopping || m_nextQueued == m_entries.size()) {
            return;
        }
        Entry& entry = m_entries[m_nextQueued];
        entry.state = State::DECODING;
        lock.unlock();
        load(entry);
        lock.lock();
        entry.state = State::DONE;
        m_decoded.notify_all();
    }
}

std::optional<Image::Decoded> ImagePreload::take(const std::string& fileName) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.fileName == fileName && entry.state != State::TAKEN;
    });
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    Entry& entry = *found;
    if (entry.state == State::QUEUED) {
        // Waiting for a worker to reach it would leave this thread idle: decode it here.
        entry.state = State::DECODING;
        lock.unlock();
        load(entry);
        lock.lock();
    } else {
        m_decoded.wait(lock, [&] { return entry.state == State::DONE; });
    }
    entry.state = State::TAKEN;
    Image::Decoded decoded = std::move(entry.decoded);
    const FileStamp stamp = entry.stamp;
    lock.unlock();

    if (decoded.error || !decoded.pixels) {
        return std::nullopt;
    }
    const int fd = ::open(FileUtil::getFullPath(FileUtil::CURRENT_DIRECTORY, fileName.c_str()).c_str(),
                          O_RDONLY | O_CLOEXEC);
    const std::optional<FileStamp> now = fd >= 0 ? stampOf(fd) : std::nullopt;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!now || !(*now == stamp)) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<ImagePreload::FileStamp> ImagePreload::stampOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modifiedNs = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    return stamp;
}

// Reads and decodes like the usual load, but quietly: a failure only marks the entry, and the
// main thread's own load then meets the error and raises it where it always did.
void ImagePreload::load(Entry& entry) {
    entry.decoded.error = -1;
    const std::string path = FileUtil::getFullPath(FileUtil::CURRENT_DIRECTORY, entry.fileName.c_str());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::optional<FileStamp> stamp = stampOf(fd);
    // The usual load refuses what its byte count cannot hold; so does this one.
    if (stamp && static_cast<unsigned long long>(stamp->size) > UINT_MAX) {
        stamp.reset();
    }
    std::unique_ptr<unsigned char[]> bytes;
    size_t done = 0;
    if (stamp) {
        bytes.reset(new unsigned char[static_cast<size_t>(stamp->size)]);
        while (done < static_cast<size_t>(stamp->size)) {
            const ssize_t got = ::read(fd, bytes.get() + done, static_cast<size_t>(stamp->size) - done);
            if (got <= 0) {
                break;
            }
            done += static_cast<size_t>(got);
        }
    }
    ::close(fd);
    if (!stamp || done != static_cast<size_t>(stamp->size)) {
        return;
    }
    entry.stamp = *stamp;
    entry.decoded = Image::decode(bytes.get(), done);
}
