// A read-write view of a folder that folds letter case, as vfat, exFAT and SMB shares do:
// every name is stored and looked up in lower case, so "Clip.wmv" and "clip.wmv" are one file.
// Only ASCII letters are folded, which is all the tests need.
//
//   lowercasefs FOLDER MOUNTPOINT [FUSE OPTIONS]

#include "fuseview.h"

#include <cctype>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Every part of the path is folded, so "/Dir/Clip.WMV" maps to the real "/dir/clip.wmv". Names in
// the real folder must therefore be lower case to be reachable through the mount.
std::string inFolder(const char *path)
{
    std::string folded = path;
    for (char &c : folded)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return fuseview::g_folder + folded;
}

// FUSE wants 0 or a negated errno; errno must still be the value set by the call that produced
// `status`.
int result(int status)
{
    return status == 0 ? 0 : -errno;
}

void *init(fuse_conn_info *, fuse_config *config)
{
    // The underlying inode numbers, so every spelling of a name is one file to stat(); nothing
    // cached, so a name made under one spelling is seen at once under another.
    config->use_ino = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    // Every read and write reaches the handlers here instead of being served from the page cache.
    config->direct_io = 1;
    return nullptr;
}

int getAttributes(const char *path, struct stat *info, fuse_file_info *)
{
    return result(::lstat(inFolder(path).c_str(), info));
}

int readFolder(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    return fuseview::listFolder(inFolder(path), buffer, fill);
}

int makeFolder(const char *path, mode_t mode)
{
    return result(::mkdir(inFolder(path).c_str(), mode));
}
int removeFile(const char *path)
{
    return result(::unlink(inFolder(path).c_str()));
}
int removeFolder(const char *path)
{
    return result(::rmdir(inFolder(path).c_str()));
}
int changeMode(const char *path, mode_t mode, fuse_file_info *)
{
    return result(::chmod(inFolder(path).c_str(), mode));
}
int changeOwner(const char *path, uid_t uid, gid_t gid, fuse_file_info *)
{
    return result(::lchown(inFolder(path).c_str(), uid, gid));
}

// rename flags such as no-replace or exchange cannot be passed through rename(), so they are
// refused. Renaming "Clip.wmv" to "clip.wmv" folds both names to one path.
int renameEntry(const char *from, const char *to, unsigned int flags)
{
    if (flags != 0)
        return -EINVAL;
    return result(::rename(inFolder(from).c_str(), inFolder(to).c_str()));
}

// FUSE passes a file handle when the file is open, so ftruncate is used then and the path is
// needed only otherwise.
int truncateFile(const char *path, off_t size, fuse_file_info *file)
{
    if (file)
        return result(::ftruncate(int(file->fh), size));
    return result(::truncate(inFolder(path).c_str(), size));
}

// AT_SYMLINK_NOFOLLOW changes a link's own times, matching the lstat in getAttributes.
int setTimes(const char *path, const timespec times[2], fuse_file_info *)
{
    return result(::utimensat(AT_FDCWD, inFolder(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

// The caller's flags go to open() unchanged, so opens for writing work; createFile() additionally
// passes the new file's mode.
int openFile(const char *path, fuse_file_info *file)
{
    const int fd = ::open(inFolder(path).c_str(), file->flags);
    if (fd < 0)
        return -errno;
    file->fh = uint64_t(fd);
    return 0;
}

int createFile(const char *path, mode_t mode, fuse_file_info *file)
{
    const int fd = ::open(inFolder(path).c_str(), file->flags, mode);
    if (fd < 0)
        return -errno;
    file->fh = uint64_t(fd);
    return 0;
}

int readFile(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    const ssize_t got = ::pread(int(file->fh), buffer, size, offset);
    return got < 0 ? -errno : int(got);
}

// A short count from pwrite is returned as it stands; FUSE reports it to the writer.
int writeFile(const char *, const char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    const ssize_t put = ::pwrite(int(file->fh), buffer, size, offset);
    return put < 0 ? -errno : int(put);
}

int syncFile(const char *, int, fuse_file_info *file)
{
    return result(::fsync(int(file->fh)));
}

// Any close error is dropped, since the release result is not used.
int releaseFile(const char *, fuse_file_info *file)
{
    ::close(int(file->fh));
    return 0;
}

int fileSystemFacts(const char *path, struct statvfs *facts)
{
    return result(::statvfs(inFolder(path).c_str(), facts));
}

int checkAccess(const char *path, int mode)
{
    return result(::access(inFolder(path).c_str(), mode));
}

} // namespace

// Only the folder and mount point are required; any further arguments go to FUSE.
int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: lowercasefs FOLDER MOUNTPOINT [FUSE OPTIONS]\n");
        return 2;
    }
    fuse_operations operations{};
    operations.init = init;
    operations.getattr = getAttributes;
    operations.readdir = readFolder;
    operations.mkdir = makeFolder;
    operations.unlink = removeFile;
    operations.rmdir = removeFolder;
    operations.rename = renameEntry;
    operations.chmod = changeMode;
    operations.chown = changeOwner;
    operations.truncate = truncateFile;
    operations.utimens = setTimes;
    operations.open = openFile;
    operations.create = createFile;
    operations.read = readFile;
    operations.write = writeFile;
    operations.fsync = syncFile;
    operations.release = releaseFile;
    operations.statfs = fileSystemFacts;
    operations.access = checkAccess;
    // argv[2] is the mount point and argv + 3 the FUSE options, since this helper takes no limit
    // argument.
    return fuseview::run(argv[0], argv[1], argv[2], argv + 3, argc - 3, operations);
}
