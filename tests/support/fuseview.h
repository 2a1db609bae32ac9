#pragma once

// What the tests' FUSE views of a folder share: the real folder they show, listing a folder of
// it, and running FUSE in the foreground on the mount point with any further FUSE options.

#define FUSE_USE_VERSION 31
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fuse.h>

namespace fuseview {

// The real folder shown, without a trailing separator: a FUSE path ("/a/b") is appended to it.
inline std::string g_folder;

inline int listFolder(const std::string &realPath, void *buffer, fuse_fill_dir_t fill)
{
    DIR *folder = ::opendir(realPath.c_str());
    if (!folder)
        return -errno;
    while (const dirent *entry = ::readdir(folder))
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(folder);
    return 0;
}

// Shows `folder` at `mountPoint` until unmounted; `options` are handed on to FUSE.
inline int run(const char *program, const char *folder, char *mountPoint, char **options, int optionCount,
               const fuse_operations &operations)
{
    char real[PATH_MAX];
    if (!::realpath(folder, real)) {
        std::perror(folder);
        return 2;
    }
    g_folder = real;
    std::vector<char *> arguments{const_cast<char *>(program), mountPoint, const_cast<char *>("-f")};
    arguments.insert(arguments.end(), options, options + optionCount);
    return fuse_main(int(arguments.size()), arguments.data(), &operations, nullptr);
}

} // namespace fuseview
