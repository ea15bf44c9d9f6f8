// peak_rss <file> <command> [args...]: runs the command and appends to the
// file a line of its peak resident memory in KiB, its wall time in ms from
// the fork to its end, and the ms from the fork to its first paint when the
// command marks one (bench/FirstPaint.h; else the wall time again).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: peak_rss <file> <command> [args...]\n", stderr);
        return 2;
    }
    // The child writes its first-paint moment beside the figures' file.
    const std::string mark = std::string(argv[1]) + ".painted";
    std::remove(mark.c_str());
    const long long start = MonotonicNs();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("peak_rss: fork");
        return 2;
    }
    if (child == 0) {
        setenv("RECIBO_BENCH_PAINTED", mark.c_str(), 1);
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
    const double elapsed = static_cast<double>(MonotonicNs() - start) / 1e6;
    double painted = elapsed;
    if (FILE* in = std::fopen(mark.c_str(), "r")) {
        long long at = 0;
        if (std::fscanf(in, "%lld", &at) == 1)
            painted = static_cast<double>(at - start) / 1e6;
        std::fclose(in);
        std::remove(mark.c_str());
    }
    if (FILE* out = std::fopen(argv[1], "a")) {
        std::fprintf(out, "%ld %.3f %.3f\n", usage.ru_maxrss, elapsed, painted);
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
