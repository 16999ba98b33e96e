// Temporary files and the program's resources on disk: a new, empty temporary file under a
// name nobody else holds, and one resource's bytes written into such a file.
#pragma once

#include <QString>

#include <cstdint>

namespace twigsnip {

// Makes a new empty file in `folder` (when empty: $TMPDIR, or /tmp when that is unset or empty)
// named with the first three characters of `prefix`, a hexadecimal number and ".tmp", and puts
// its path into `path`. The file is created exclusively (an existing name, or a link, is never
// reused or followed) and readable and writable by its owner only. With `unique` 0 a free
// number is picked; any other `unique` is the number to use, and the call fails when that
// name is taken. Returns true when the file was made; on failure `path` is empty, or untouched
// when no temporary folder could be named.
bool MakeTempFileName(const QString& folder, const QString& prefix, std::int16_t unique, QString& path);

// Writes the resource (id, type name) into the file at `path` from its first byte, and makes
// the file executable by its owner so that it can be started. Returns 0 on success, else the
// number of the run-time error that stopped it (326: no such resource; 76: path not found;
// 70: permission denied; 61: disk full; 67: too many files; 75: path/file access error, as
// for a link or a folder; 57: device I/O error). A missing file is created, owner-only.
std::int32_t SaveResourceToFile(std::int16_t id, const QString& type_name, const QString& path);

// The text before its first NUL character, or the whole text when it holds none.
QString TrimAtNul(const QString& text);

}  // namespace twigsnip
