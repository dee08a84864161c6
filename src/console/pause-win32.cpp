#include "console.h"
#include "handles-win32.h"
#include "shared_file.h"

#include <cstdlib>

// The Windows pause: the command interpreter's own "pause".
namespace fivesum::console {

void pause()
{
    // Keys typed before the prompt (a pasted second line, say) must not end
    // the wait, or the line would flash by in a window that closes with us.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (GetFileType(input) == FILE_TYPE_CHAR) {
        FlushConsoleInputBuffer(input);
    }
    // "pause" reads a key from standard input, a file too, and writes its
    // prompt where standard output stands: at the end of the input's file,
    // it takes none of the bytes left for whoever reads next, nor covers any.
    if (output_place() == OutputPlace::input_file) {
        at_end_of_input_file([](std::string_view line_end) {
            if (both_at_end()) {
                write_out(line_end);
                std::system("pause");
            }
            return true;
        });
    } else if (is_disk_file(0)) {
        const long long left_at = _telli64(0);
        _lseeki64(0, 0, SEEK_END);
        std::system("pause");
        _lseeki64(0, left_at, SEEK_SET);
    } else {
        std::system("pause");
    }
}

}  // namespace fivesum::console
