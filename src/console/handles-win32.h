#pragma once

#include <cstdio>

#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The standard streams' Windows handles, for the standard streams and the pause.
namespace fivesum::console {

inline HANDLE handle_of(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// Seeking a pipe or a console is undefined on Windows, not an error.
inline bool is_disk_file(int descriptor)
{
    return GetFileType(handle_of(descriptor)) == FILE_TYPE_DISK;
}

}  // namespace fivesum::console
