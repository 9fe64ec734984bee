// The one way the library opens a file it reads (shader sources, images): regular files only,
// without blocking on the open. Private to src/; what a failure means is the caller's to say.
#pragma once

#include <cstddef>
#include <cstdio>

// The file at path, open for reading, or null. A FIFO, a directory or a device (directly or
// through a symlink) is refused: the open does not block on a FIFO, and *not_regular (when
// given) tells that refusal apart from a file that cannot be opened at all.
FILE *open_regular_file(const char *path, bool *not_regular);

// A path as a log line may show it: control characters (a newline, an escape) and backslashes
// are written as C escapes (\n, \x1b, \\), so a path can neither split a line nor move the
// terminal's cursor. A path longer than the buffer holds ends in "...".
struct LogPath {
    char text[1024];
};
LogPath log_path(const char *path);
