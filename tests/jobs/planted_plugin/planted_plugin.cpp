#include "tests/jobs/planted_plugin/planted_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Runs as the library is loaded, before Qt asks anything of it.
struct Mark {
    Mark()
    {
        if (const char* file = std::getenv("QUORVA_TEST_PLANTED_MARK"))
            if (FILE* f = std::fopen(file, "a")) {
                std::fprintf(f, "loaded by process %d\n", int(::getpid()));
                std::fclose(f);
            }
    }
} mark;

} // namespace
