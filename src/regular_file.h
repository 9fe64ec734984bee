// The one way the library opens a file it reads (shader sources, images): regular files only,
// without blocking on the open. Private to src/; what a failure means is the caller's to say.
#pragma once

#include <cstdio>

// The file at path, open for reading, or null. A FIFO, a directory or a device (directly or
// through a symlink) is refused: the open does not block on a FIFO, and *not_regular (when
// given) tells that refusal apart from a file that cannot be opened at all.
FILE *open_regular_file(const char *path, bool *not_regular);
