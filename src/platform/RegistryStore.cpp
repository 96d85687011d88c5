/*
 * Keeps each registry hive as one text file on disk and offers reads and writes of single values
 * on top of it. A read parses the whole file into a RegHive and picks one value out. A write goes
 * through Update, which holds a lock file while it reads the hive, applies a callback and replaces
 * the file by rename. Because of that rename, Load takes no lock and still reads one complete
 * version. Text that does not parse stays where it is and blocks writes until Reset moves it
 * aside; copies of it go to a limited set of ".bad" names.
 */
#include "platform/RegistryStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tsr {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMachineFolder = "/var/lib/tessera/registry";

// EACCES, EPERM and EROFS become NoAccess and any other errno IoError, so callers can tell a lack
// of rights from a failing disk.
RegResult ErrnoResult(int err, const std::string& what, const fs::path& path) {
    const bool denied = err == EACCES || err == EPERM || err == EROFS;
    return {denied ? RegStatus::NoAccess : RegStatus::IoError,
            what + " " + path.string() + ": " + std::strerror(err)};
}

// Creates every missing folder of `folder` with `mode`.
RegResult EnsureFolder(const fs::path& folder, mode_t mode) {
    // Grows the path one part at a time: "/a/b" tries "/", "/a", then "/a/b". EEXIST is the normal
    // answer for the upper parts, so existing folders keep their mode; the umask can still narrow
    // the mode of new ones.
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
            return ErrnoResult(errno, "cannot create folder", partial);
        }
    }
    return {};
}

// Exclusive lock between processes, held for the lifetime of the object. It is taken on a separate
// file because WriteFileAtomic replaces the hive's inode: a waiter locking the hive itself would
// wake up holding a lock on the old, unlinked file. Check result() before relying on it, as the
// constructor reports failure only there.
class FileLock {
public:
    explicit FileLock(const fs::path& lockFile, mode_t mode) {
        fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
        if (fd_ < 0) {
            result_ = ErrnoResult(errno, "cannot open lock file", lockFile);
            return;
        }
        // flock blocks until the holder lets go; a signal can interrupt the wait, which is then
        // simply resumed.
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                result_ = ErrnoResult(errno, "cannot lock", lockFile);
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            close(fd_); // releases the lock
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    const RegResult& result() const { return result_; }

private:
    int fd_ = -1;
    RegResult result_;
};

// Replaces `path` with `data` in one step: temporary file, fsync, rename.
RegResult WriteFileAtomic(const fs::path& path, std::string_view data, mode_t mode) {
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // mkostemp writes the chosen name back into this string.
    std::string tmp = path.string() + ".XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        return ErrnoResult(errno, "cannot create temporary file for", path);
    }
    // Saves errno first, since close and unlink may overwrite it. Only usable while fd is still
    // open.
    auto fail = [&](const char* what) {
        const int err = errno;
        close(fd);
        unlink(tmp.c_str());
        return ErrnoResult(err, what, path);
    };
    // mkostemp creates the file as 0600; fchmod sets the exact mode, unaffected by the umask,
    // before the file appears under its real name.
    if (fchmod(fd, mode) != 0) {
        return fail("cannot set the mode of");
    }
    // write may take only part of the data: if 60 of 100 bytes go out, the next round offers the
    // remaining 40. A return of 0 counts as failure, so the loop cannot spin.
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return fail("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the real name
    // pointing at an empty or partial file.
    if (fsync(fd) != 0) {
        return fail("cannot flush");
    }
    // A late write error can surface at close. The descriptor is gone by then, so this cleans up
    // without fail(), which would close it again.
    if (close(fd) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        return ErrnoResult(err, "cannot write", path);
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        return ErrnoResult(err, "cannot replace", path);
    }
    const int dir = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir); // make the rename itself durable; best effort
        close(dir);
    }
    return {};
}

// Where a bad version of `file` is kept: "<file>.bad" for the first one, so
// the version that went wrong first is never written over; later, different
// versions go to "<file>.bad.2" .. "<file>.bad.9".
constexpr int kBadCopies = 9;

fs::path BadCopyName(const fs::path& file, int n) {
    return file.string() + (n == 1 ? ".bad" : ".bad." + std::to_string(n));
}

// Compares sizes first, so a copy of another length is rejected without being read. An unreadable
// file or a short read counts as different.
bool SameContents(const fs::path& path, std::string_view text) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size != text.size()) {
        return false;
    }
    std::string kept(text.size(), '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    const std::size_t n = std::fread(kept.data(), 1, kept.size(), f);
    std::fclose(f);
    return n == kept.size() && kept == text;
}

// The copy of `text` among the bad copies, or the first free name for it;
// nothing when every name is taken by other versions.
std::optional<fs::path> BadCopyFor(const fs::path& file, std::string_view text, bool* kept) {
    // With version A in ".bad" and ".bad.2" free, text A yields ".bad" with *kept true, and text B
    // yields ".bad.2" with *kept false. lstat makes a dangling symbolic link count as a taken
    // name, and S_ISREG keeps links from matching.
    for (int n = 1; n <= kBadCopies; ++n) {
        const fs::path name = BadCopyName(file, n);
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0) {
            *kept = false;
            return name;
        }
        if (S_ISREG(st.st_mode) && SameContents(name, text)) {
            *kept = true;
            return name;
        }
    }
    return std::nullopt;
}

// Returns the tail of the caller's error message; a failed copy is only mentioned there and leaves
// the caller's status alone. Reusing an identical copy matters because every load of the same
// broken file comes through here and would otherwise use up the nine names.
std::string KeepBadCopy(const fs::path& file, std::string_view text, mode_t mode) {
    bool kept = false;
    const auto bad = BadCopyFor(file, text, &kept);
    if (!bad) {
        return "; no copy was kept: " + BadCopyName(file, 1).string() + " .. .bad." +
               std::to_string(kBadCopies) + " hold other versions";
    }
    if (!kept) {
        if (const RegResult copied = WriteFileAtomic(*bad, text, mode); !copied) {
            return "; no copy could be kept: " + copied.message;
        }
    }
    return "; a copy is kept in " + bad->string();
}

// Reads and parses a hive file. Missing means empty; a file that does not
// parse is copied to "<file>.bad" and reported.
RegResult ReadHive(const fs::path& file, mode_t mode, RegHive& out) {
    // Parsing goes into a local hive that takes its root name from `out`, so `out` changes only on
    // success. `mode` is used just for a bad copy.
    RegHive hive(out.rootName());
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            out = std::move(hive);
            return {};
        }
        return ErrnoResult(errno, "cannot open", file);
    }
    std::string text;
    struct stat st {};
    int err = 0;
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        close(fd);
        return {RegStatus::IoError, file.string() + " is not a regular file"};
    } else {
        char buf[65536];
        // The limit is tested before each read, so the text can pass it by at most one buffer.
        // That excess is how a too large file is recognised below; one of exactly kMaxHiveBytes is
        // still parsed.
        while (text.size() <= kMaxHiveBytes) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                err = errno;
            }
            if (n <= 0) {
                break;
            }
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    if (err != 0) {
        return ErrnoResult(err, "cannot read", file);
    }
    if (text.size() > kMaxHiveBytes) {
        return {RegStatus::Corrupt, file.string() + ": larger than " +
                                        std::to_string(kMaxHiveBytes) + " bytes; left untouched"};
    }
    std::string error;
    if (!hive.Parse(text, &error)) {
        return {RegStatus::Corrupt, file.string() + ": " + error + KeepBadCopy(file, text, mode)};
    }
    out = std::move(hive);
    return {};
}

// Tries XDG_CONFIG_HOME, then HOME, then the password database, skipping any that is not an
// absolute path. With HOME=/home/ann and no XDG_CONFIG_HOME the result is /home/ann/.config; an
// empty path means none was found.
fs::path UserConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return fs::path(home) / ".config";
    }
    const passwd* pw = getpwuid(getuid());
    if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
        return fs::path(pw->pw_dir) / ".config";
    }
    return {};
}

} // namespace

// The name serves both as the root inside the hive text and as the file name in HiveFile, so
// changing one here would orphan existing files.
const char* HiveRootName(Hive hive) {
    switch (hive) {
    case Hive::CurrentUser:
        return "HKEY_CURRENT_USER";
    case Hive::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case Hive::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    }
    return "HKEY_CURRENT_USER";
}

// A non-empty TSR_REGISTRY_DIR puts all hives in that one folder. Without it userFolder_ may stay
// empty, which HiveFile passes on as an empty path and the operations report as IoError.
RegistryStore::RegistryStore() {
    const char* dir = std::getenv("TSR_REGISTRY_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        userFolder_ = machineFolder_ = dir;
        oneFolder_ = true;
        return;
    }
    const fs::path config = UserConfigHome();
    if (!config.empty()) {
        userFolder_ = config / "tessera" / "registry";
    }
    machineFolder_ = kMachineFolder;
}

// `folder` is copied first and moved second, which relies on userFolder_ being declared before
// machineFolder_ in the class.
RegistryStore::RegistryStore(fs::path folder)
    : userFolder_(folder), machineFolder_(std::move(folder)), oneFolder_(true) {}

// Decides the modes: private hives get 0600 files and 0700 folders, the others 0644 and 0755. In
// one-folder mode even the machine hives are private.
bool RegistryStore::IsPrivate(Hive hive) const {
    return oneFolder_ || hive == Hive::CurrentUser;
}

fs::path RegistryStore::FolderOf(Hive hive) const {
    return hive == Hive::CurrentUser ? userFolder_ : machineFolder_;
}

fs::path RegistryStore::HiveFile(Hive hive) const {
    const fs::path folder = FolderOf(hive);
    return folder.empty() ? fs::path() : folder / (std::string(HiveRootName(hive)) + ".reg");
}

RegResult RegistryStore::Load(Hive hive, RegHive& out) const {
    const fs::path file = HiveFile(hive);
    if (file.empty()) {
        return {RegStatus::IoError, "no home folder for the user registry"};
    }
    // Drops the caller's old contents, so a failed read leaves an empty hive with the right root
    // name.
    out = RegHive(HiveRootName(hive));
    return ReadHive(file, IsPrivate(hive) ? 0600 : 0644, out);
}

// The callback runs with the lock held and must not call Update or Reset for the same hive: that
// would open the lock file a second time and wait for itself forever.
RegResult RegistryStore::Update(Hive hive, const std::function<RegStatus(RegHive&)>& change) const {
    const fs::path file = HiveFile(hive);
    if (file.empty()) {
        return {RegStatus::IoError, "no home folder for the user registry"};
    }
    const mode_t fileMode = IsPrivate(hive) ? 0600 : 0644;
    if (RegResult r = EnsureFolder(file.parent_path(), IsPrivate(hive) ? 0700 : 0755); !r) {
        return r;
    }
    FileLock lock(file.string() + ".lock", fileMode);
    if (!lock.result()) {
        return lock.result();
    }
    // Reading under the lock keeps two writers from both starting at the same old contents, where
    // the later one would undo the earlier. A hive that fails to parse ends the update here, so it
    // is not overwritten.
    RegHive contents(HiveRootName(hive));
    if (RegResult r = ReadHive(file, fileMode, contents); !r) {
        return r;
    }
    // Any status but Ok drops the changed copy and leaves the file as it was; the result then
    // carries no message.
    if (const RegStatus s = change(contents); s != RegStatus::Ok) {
        return {s, {}};
    }
    return WriteFileAtomic(file, contents.Serialize(), fileMode);
}

// Moves the hive file aside whether or not it parses, after which Load finds no file and gives an
// empty hive. A missing folder or file is already the wanted state and counts as success.
RegResult RegistryStore::Reset(Hive hive) const {
    const fs::path file = HiveFile(hive);
    if (file.empty()) {
        return {RegStatus::IoError, "no home folder for the user registry"};
    }
    std::error_code ec;
    if (!fs::exists(file.parent_path(), ec)) {
        return {};
    }
    FileLock lock(file.string() + ".lock", IsPrivate(hive) ? 0600 : 0644);
    if (!lock.result()) {
        return lock.result();
    }
    struct stat st {};
    if (lstat(file.c_str(), &st) != 0) {
        return {};
    }
    std::string text;
    if (S_ISREG(st.st_mode)) {
        FILE* f = std::fopen(file.c_str(), "rb");
        if (f != nullptr) {
            char buf[65536];
            for (std::size_t n;
                 text.size() <= kMaxHiveBytes && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
                text.append(buf, n);
            }
            std::fclose(f);
        }
    }
    bool kept = false;
    const auto bad = BadCopyFor(file, text, &kept);
    if (!bad) {
        return {RegStatus::IoError,
                "cannot move " + file.string() + " aside: every .bad name is taken"};
    }
    // When an identical copy is already kept, the file is just removed and no further name is
    // used. Otherwise rename moves the file itself, not the text read above.
    const int rc = kept ? unlink(file.c_str()) : rename(file.c_str(), bad->c_str());
    if (rc != 0 && errno != ENOENT) {
        return ErrnoResult(errno, "cannot move aside", file);
    }
    return {};
}

// The three reads load the whole hive per call, and a failed load looks the same as a missing
// value. Use Load to see the error or to read several values from one version.
std::optional<std::string> RegistryStore::ReadString(Hive hive, std::string_view key,
                                                     std::string_view name) const {
    RegHive h;
    return Load(hive, h) ? h.GetString(key, name) : std::nullopt;
}

std::optional<std::uint32_t> RegistryStore::ReadDword(Hive hive, std::string_view key,
                                                      std::string_view name) const {
    RegHive h;
    return Load(hive, h) ? h.GetDword(key, name) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> RegistryStore::ReadBinary(Hive hive, std::string_view key,
                                                                   std::string_view name) const {
    RegHive h;
    return Load(hive, h) ? h.GetBinary(key, name) : std::nullopt;
}

RegResult RegistryStore::WriteString(Hive hive, std::string_view key, std::string_view name,
                                     std::string_view value) const {
    return Update(hive, [&](RegHive& h) { return h.SetValue(key, name, std::string(value)); });
}

RegResult RegistryStore::WriteDword(Hive hive, std::string_view key, std::string_view name,
                                    std::uint32_t value) const {
    return Update(hive, [&](RegHive& h) { return h.SetValue(key, name, value); });
}

RegResult RegistryStore::WriteBinary(Hive hive, std::string_view key, std::string_view name,
                                     std::vector<std::uint8_t> value) const {
    // Moving the value out is fine because Update calls the callback at most once.
    return Update(hive, [&](RegHive& h) { return h.SetValue(key, name, std::move(value)); });
}

RegResult RegistryStore::DeleteValue(Hive hive, std::string_view key, std::string_view name) const {
    return Update(hive, [&](RegHive& h) { return h.DeleteValue(key, name); });
}

RegResult RegistryStore::DeleteKey(Hive hive, std::string_view key) const {
    return Update(hive, [&](RegHive& h) { return h.DeleteKey(key); });
}

} // namespace tsr
