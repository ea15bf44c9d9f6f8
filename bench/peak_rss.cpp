// peak_rss <file> <command> [args...]: runs the command and appends its peak
// resident memory in KiB to the file, so that a hyperfine run also yields
// the memory of each of its runs; then, after a space, its wall time in ms
// from the fork to its end, for runs timed without hyperfine.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: peak_rss <file> <command> [args...]\n", stderr);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("peak_rss: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror("peak_rss: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("peak_rss: wait");
        return 2;
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    if (FILE* out = std::fopen(argv[1], "a")) {
        std::fprintf(out, "%ld %.3f\n", usage.ru_maxrss, elapsed.count());
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
