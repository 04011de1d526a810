// The icon's copy. A shared temporary folder lets anyone plant an entry at a
// guessable name, so on POSIX the copy lives in $XDG_RUNTIME_DIR or in a 0700
// folder of the user's own, and an existing entry is trusted only after it
// has been checked without following links or blocking on a FIFO.
#include "icon_file.h"

#include <filesystem>

#include "tray/md5.h"

#ifdef _WIN32
#include <fstream>
#include <random>
#include <thread>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

namespace tray::detail {
namespace {

constexpr const char* kIconPrefix = "orbel-tray-icon-";

#ifdef _WIN32

// The user's temporary folder is the user's own here.
platform::Result<std::string> store(std::string_view bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec);
    if (ec) return platform::fail("no temporary folder: " + ec.message());
    const fs::path target = dir / (kIconPrefix + md5Hex(bytes));
    if (fs::exists(target, ec)) return target.string();
    thread_local std::mt19937_64 rng{std::random_device{}() ^ std::hash<std::thread::id>{}(std::this_thread::get_id())};
    const fs::path part = dir / (target.filename().string() + ".part-" + std::to_string(rng()));
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) return platform::fail("cannot create " + part.string());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(part, ec);
            return platform::fail("cannot write " + part.string());
        }
    }
    fs::rename(part, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return platform::fail("cannot rename to " + target.string() + ": " + ec.message());
    }
    return target.string();
}

#else

std::string errorText(const std::string& what) { return what + ": " + std::strerror(errno); }

// A folder only the user can enter: the user's own, not a link, no access
// for group or others.
bool privateFolder(const std::string& dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

platform::Result<std::string> folder() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/' && privateFolder(run))
        return std::string(run);
    std::error_code ec;
    const std::string tmp = std::filesystem::temp_directory_path(ec).string();
    if (ec) return platform::fail("no temporary folder: " + ec.message());
    const std::string own = tmp + "/orbel-" + std::to_string(::geteuid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return platform::fail(errorText("cannot create " + own));
    if (privateFolder(own)) return own;
    // Someone else's, or open to others: a fresh folder for this run instead.
    std::string fresh = own + "-XXXXXX";
    if (!::mkdtemp(fresh.data())) return platform::fail(errorText(own + " is not private and a fresh folder failed"));
    return fresh;
}

// Whether path is a regular file of the user's holding exactly the bytes.
bool holds(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                static_cast<uint64_t>(st.st_size) == bytes.size();
    std::string read(same ? bytes.size() : 0, '\0');
    for (size_t done = 0; same && done < read.size();) {
        const ssize_t n = ::read(fd, read.data() + done, read.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) same = false;
        done += n > 0 ? size_t(n) : 0;
    }
    ::close(fd);
    return same && read == bytes;
}

// Writes under a temporary name and renames, so the final name never holds
// a half-written file and whatever stood there before is replaced, not opened.
platform::Result<> writeAnew(const std::string& target, std::string_view bytes) {
    std::string part = target + ".part-XXXXXX";
    const int fd = ::mkostemp(part.data(), O_CLOEXEC);
    if (fd < 0) return platform::fail(errorText("cannot create " + part));
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = errorText("cannot write " + part);
            ::close(fd);
            ::unlink(part.c_str());
            return platform::fail(why);
        }
        done += size_t(n);
    }
    if (::close(fd) != 0 || ::rename(part.c_str(), target.c_str()) != 0) {
        const std::string why = errorText("cannot store " + target);
        ::unlink(part.c_str());
        return platform::fail(why);
    }
    return {};
}

platform::Result<std::string> store(std::string_view bytes) {
    const platform::Result<std::string> dir = folder();
    if (!dir) return platform::fail(dir.error());
    const std::string target = *dir + "/" + kIconPrefix + md5Hex(bytes);
    if (holds(target, bytes)) return target;
    if (platform::Result<> written = writeAnew(target, bytes); !written) return platform::fail(written.error());
    return target;
}

#endif

}  // namespace

platform::Result<std::string> storeIconFile(std::string_view bytes) { return store(bytes); }

}  // namespace tray::detail
