// Where the library finds its own shaders: the directory a program names, else assets/ in the
// working directory (as the demo runs), else the install's share/vantrel/assets. Leaves to the
// program every file it loads itself (its images, fonts and effects), which keep their paths.
#include "vantrel.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

// Set at build time to the install's own directory; empty where the build says none.
#ifndef VANTREL_INSTALLED_ASSETS
#define VANTREL_INSTALLED_ASSETS ""
#endif

static char named_dir[4096] = "";

static bool is_directory(const char *path) {
    struct stat info;
    return path[0] != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void set_asset_dir(const char *dir) {
    assert((dir == nullptr || strlen(dir) < sizeof named_dir) &&
           "set_asset_dir() takes a directory path shorter than 4096 bytes");
    snprintf(named_dir, sizeof named_dir, "%s", dir == nullptr ? "" : dir);
}

// Decided at each set-up, so a program may name the directory at any time before it. A missing
// file in the directory chosen fails as it always has; no other directory is tried for it.
AssetPath asset_path(const char *name) {
    AssetPath path = {};
    if (named_dir[0] != '\0') {
        snprintf(path.text, sizeof path.text, "%s/%s", named_dir, name);
    } else if (!is_directory("assets") && is_directory(VANTREL_INSTALLED_ASSETS)) {
        snprintf(path.text, sizeof path.text, "%s/%s", VANTREL_INSTALLED_ASSETS, name);
    } else {
        snprintf(path.text, sizeof path.text, "assets/%s", name);
    }
    return path;
}
