// Start-up to the first paint: the real program (its own entry point, linked
// as the program is) against a bare Qt dialog, both on the offscreen platform.
// Each probe ends itself once its first window has been painted; the time is
// taken from the start of the process to its end, the dynamic loader
// included, and the memory is the process's peak resident set. The two are
// run alternately. Usage: bench_startup [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Sample {
    double ms = 0;
    long peakKb = 0;
};

std::string OwnFolder()
{
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    path.resize(n > 0 ? size_t(n) : 0);
    return path.substr(0, path.rfind('/') + 1);
}

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

bool Run(const std::string& program, Sample* sample)
{
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 01, 0);
    const double start = Now();
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return false;
    sample->ms = Now() - start;
    sample->peakKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <class T>
T Median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    const std::string folder = OwnFolder();
    const std::string program = folder + "startup_probe_program";
    const std::string bare = folder + "startup_probe_dialog";

    std::vector<double> programMs, bareMs;
    std::vector<long> programKb, bareKb;
    Sample s;
    // One unmeasured round of each fills the page cache.
    if (!Run(bare, &s) || !Run(program, &s)) {
        std::fprintf(stderr, "a probe did not start or did not paint\n");
        return 1;
    }
    for (int i = 0; i < rounds; ++i) {
        if (!Run(bare, &s))
            return 1;
        bareMs.push_back(s.ms);
        bareKb.push_back(s.peakKb);
        if (!Run(program, &s))
            return 1;
        programMs.push_back(s.ms);
        programKb.push_back(s.peakKb);
    }
    const double pMs = Median(programMs), bMs = Median(bareMs);
    const long pKb = Median(programKb), bKb = Median(bareKb);
    std::printf("rounds: %d (medians)\n", rounds);
    std::printf("%-34s %8.1f ms %8ld kB peak\n", "program to first paint", pMs, pKb);
    std::printf("%-34s %8.1f ms %8ld kB peak\n", "bare QDialog to first paint", bMs, bKb);
    std::printf("memory ratio %.2f\n", double(pKb) / double(bKb));
    std::printf("ratio %.2f\n", pMs / bMs);
    return 0;
}
