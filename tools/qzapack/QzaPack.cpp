// qzapack pack: a host folder into one archive.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "QzaCommands.h"
#include "QzaHost.h"
#include "QzaNames.h"
#include "QzaProgress.h"
#include "QzaWriter.h"

namespace {

constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;

// Parallel lists: hostPaths[i] is the source of entries[i]. totalBytes sums the regular files'
// sizes for the reading progress.
struct PackWalk {
    std::vector<QzaEntry> entries;
    std::vector<std::string> hostPaths;  // beside entries: where each file's bytes come from
    uint64_t totalBytes = 0;
    // Set only when the archive already exists and --force is given. Walk then leaves out the file
    // being replaced if it lies inside the folder.
    dev_t skipDevice = 0;                // the archive itself, when it lies inside the folder
    ino_t skipInode = 0;
    bool haveSkip = false;
};

bool Walk(const std::string& hostFolder, const std::string& archiveFolder, PackWalk* walk)
{
    DIR* dir = opendir(hostFolder.c_str());
    if (dir == nullptr) {
        std::fprintf(stderr, "qzapack: %s: %s\n", hostFolder.c_str(), ErrnoText(errno).c_str());
        return false;
    }
    std::vector<std::string> names;
    // All names are read and the folder is closed before recursing, so no directory handles pile
    // up as the walk goes deeper. std::sort on std::string orders names by their bytes.
    while (const dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const std::string hostPath = hostFolder + "/" + name;
        struct stat info {};
        // lstat, so a symbolic link is seen as a link and skipped below rather than followed.
        if (lstat(hostPath.c_str(), &info) != 0) {
            std::fprintf(stderr, "qzapack: %s: %s\n", hostPath.c_str(), ErrnoText(errno).c_str());
            return false;
        }
        // The match is by device and inode, so the archive is skipped under any path that reaches
        // it.
        if (walk->haveSkip && info.st_dev == walk->skipDevice && info.st_ino == walk->skipInode) continue;
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
            std::fprintf(stderr, "qzapack: warning: %s: not a regular file or folder, skipped\n", hostPath.c_str());
            continue;
        }
        std::string archiveName;
        std::string error;
        if (!ArchiveNameFromHost(name, &archiveName, &error)) {
            std::fprintf(stderr, "qzapack: %s: %s\n", hostPath.c_str(), error.c_str());
            return false;
        }
        QzaEntry entry;
        // Archive paths join with a backslash: folder "img" and name "bar.png" give "img\bar.png".
        entry.path = archiveFolder.empty() ? archiveName : archiveFolder + "\\" + archiveName;
        entry.isDirectory = S_ISDIR(info.st_mode);
        entry.attributes = entry.isDirectory ? kAttributeDirectory : kAttributeArchive;
        // On failure, errno is the one left by statx inside HostFileTimes.
        if (!HostFileTimes(hostPath, &entry.creationTime, &entry.lastAccessTime, &entry.lastWriteTime)) {
            std::fprintf(stderr, "qzapack: %s: %s\n", hostPath.c_str(), ErrnoText(errno).c_str());
            return false;
        }
        // The path is copied before the entry is moved away.
        const std::string archivePath = entry.path;
        walk->entries.push_back(std::move(entry));
        walk->hostPaths.push_back(hostPath);
        // A folder's entry is pushed before its contents, so every folder comes before the entries
        // below it.
        if (S_ISDIR(info.st_mode)) {
            if (!Walk(hostPath, archivePath, walk)) return false;
        } else {
            walk->totalBytes += static_cast<uint64_t>(info.st_size);
        }
    }
    return true;
}

}  // namespace

int PackFolder(const std::string& folder, const std::string& archivePath, const PackOptions& options)
{
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        std::fprintf(stderr, "qzapack: %s: %s\n", folder.c_str(), ErrnoText(errno).c_str());
        return 1;
    }
    if (!S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "qzapack: %s: not a folder\n", folder.c_str());
        return 1;
    }
    PackWalk walk;
    // With an existing archive and no --force, it stops before walking. With --force, the
    // archive's identity is recorded so the walk skips it.
    if (stat(archivePath.c_str(), &info) == 0) {
        if (!options.force) {
            std::fprintf(stderr, "qzapack: %s: exists (use --force to replace it)\n", archivePath.c_str());
            return 1;
        }
        walk.haveSkip = true;
        walk.skipDevice = info.st_dev;
        walk.skipInode = info.st_ino;
    }
    if (!Walk(folder, std::string(), &walk)) return 1;

    QzaProgress progress;
    BeginProgress(&progress, "reading");
    uint64_t done = 0;
    for (size_t i = 0; i < walk.entries.size(); ++i) {
        QzaEntry& entry = walk.entries[i];
        // Folders carry no data.
        if (entry.isDirectory) continue;
        std::string error;
        if (!ReadHostFile(walk.hostPaths[i], &entry.data, &error)) {
            EndProgress(&progress);
            std::fprintf(stderr, "qzapack: %s\n", error.c_str());
            return 1;
        }
        done += entry.data.size();
        // totalBytes comes from the walk's lstat sizes, so a file that changed since then can move
        // the count past or short of the total.
        UpdateProgress(&progress, done, walk.totalBytes);
    }
    EndProgress(&progress);

    QzaWriteOptions write;
    write.version = options.version;
    write.compress = options.compress;
    // An empty key string means no key, which is passed as null.
    write.keyString = options.key.empty() ? nullptr : options.key.c_str();
    // Names were made Shift-JIS by ArchiveNameFromHost, and 932 is that code page.
    write.codePage = 932;
    // The label says "compressing" only when compression can happen: compress set and version 2 or
    // later.
    BeginProgress(&progress, options.compress && options.version >= 2 ? "compressing" : "packing");
    write.progress = WriterProgress;
    write.progressContext = &progress;
    std::vector<unsigned char> archive;
    std::string error;
    const bool built = WriteQzaArchive(walk.entries, write, &archive, &error);
    EndProgress(&progress);
    if (!built) {
        std::fprintf(stderr, "qzapack: %s: %s\n", folder.c_str(), error.c_str());
        return 1;
    }
    // The whole archive is built in memory first. With --force, the old archive is replaced only
    // after building succeeded.
    if (!WriteHostFileNew(archivePath, archive, options.force, &error)) {
        std::fprintf(stderr, "qzapack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
