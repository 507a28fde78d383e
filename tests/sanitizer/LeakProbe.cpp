// A sanitized program that leaks on request, for the test of scripts/sanitizer-verdict.py.
// Usage: sanitizer_leak_probe none | ours | library | child-ours
//   ours:       our code allocates and drops the only pointer.
//   library:    the C library's thread start allocates on its own (the thread's routine is
//               strdup), with no frame of ours at the allocation, as a system library's own
//               thread or load-time code does.
//   child-ours: this program leaks nothing, but a copy of it that it starts leaks as `ours`.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char *volatile g_kept = nullptr;

[[gnu::noinline]] void leakFromOurCode()
{
    char *block = new char[48];
    std::memset(block, 'o', 48);
    g_kept = block;
    g_kept = nullptr;
}

[[gnu::noinline]] void leakFromLibrary()
{
    using Routine = void *(*)(void *);
    static char text[] = "kept by the library";
    pthread_t thread;
    if (pthread_create(&thread, nullptr, reinterpret_cast<Routine>(&strdup), text) != 0)
        std::exit(3);
    void *result = nullptr;
    pthread_join(thread, &result);
    g_kept = static_cast<char *>(result);
    g_kept = nullptr;
}

// Overwrites the dead stack below main, where a dropped pointer could still be read as a
// reference.
[[gnu::noinline]] void clobberStack()
{
    volatile char scratch[4096];
    for (char &c : const_cast<char(&)[4096]>(scratch))
        c = 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "none";
    if (mode == "ours") {
        leakFromOurCode();
    } else if (mode == "library") {
        leakFromLibrary();
    } else if (mode == "child-ours") {
        const std::string command = std::string(argv[0]) + " ours";
        if (std::system(command.c_str()) != 0)
            return 4;
    } else if (mode != "none") {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    clobberStack();
    return 0;
}
