// A read-only view of a folder whose files cannot be read past a given byte: every read from
// there fails with EIO, as a failing disk or a dropped network share does.
//
//   failingreadfs FOLDER LIMIT MOUNTPOINT [FUSE OPTIONS]

#include "fuseview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

off_t g_limit = 0;

std::string inFolder(const char *path)
{
    return fuseview::g_folder + path;
}

int getAttributes(const char *path, struct stat *info, fuse_file_info *)
{
    return ::lstat(inFolder(path).c_str(), info) == 0 ? 0 : -errno;
}

int readFolder(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    return fuseview::listFolder(inFolder(path), buffer, fill);
}

int openFile(const char *path, fuse_file_info *file)
{
    if ((file->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = ::open(inFolder(path).c_str(), O_RDONLY);
    if (fd < 0)
        return -errno;
    file->fh = uint64_t(fd);
    file->direct_io = 1; // every read comes here, none is served from the page cache
    return 0;
}

int readFile(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    if (offset >= g_limit)
        return -EIO;
    if (offset + off_t(size) > g_limit)
        size = size_t(g_limit - offset);
    const ssize_t got = ::pread(int(file->fh), buffer, size, offset);
    return got < 0 ? -errno : int(got);
}

int releaseFile(const char *, fuse_file_info *file)
{
    ::close(int(file->fh));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: failingreadfs FOLDER LIMIT MOUNTPOINT [FUSE OPTIONS]\n");
        return 2;
    }
    g_limit = off_t(std::strtoll(argv[2], nullptr, 10));

    fuse_operations operations{};
    operations.getattr = getAttributes;
    operations.readdir = readFolder;
    operations.open = openFile;
    operations.read = readFile;
    operations.release = releaseFile;
    return fuseview::run(argv[0], argv[1], argv[3], argv + 4, argc - 4, operations);
}
