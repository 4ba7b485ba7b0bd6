// Standard input and output as byte streams: on Windows the C library would
// otherwise turn line ends into CR LF and stop at a ^Z, which breaks a PNG
// written to a pipe and text read from one.
#pragma once

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace plughost {

inline std::FILE* binary_stream(std::FILE* stream) {
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#endif
    return stream;
}

inline std::FILE* stdin_in_binary() { return binary_stream(stdin); }
inline std::FILE* stdout_in_binary() { return binary_stream(stdout); }

}  // namespace plughost
