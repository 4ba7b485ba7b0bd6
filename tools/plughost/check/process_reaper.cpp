#include "process_reaper.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <thread>

namespace plughost {

namespace {

// The parent and state of process pid, read with nothing but system calls
// (a signal handler may use no more); false when it is gone.  A zombie
// whose other threads still run (its first thread ended alone) is given
// the state 'R': it is alive, and a kill of its pid ends them.
bool read_stat_raw(const char* pid, pid_t* parent, char* state) {
    char path[64] = "/proc/";
    size_t at = 6;
    for (const char* c = pid; *c && at < sizeof path - 6; ++c) {
        path[at++] = *c;
    }
    for (const char* c = "/stat"; *c; ++c) {
        path[at++] = *c;
    }
    path[at] = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[512];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) {
        return false;
    }
    // The name, in parentheses, may hold anything: "state ppid" follow it.
    ssize_t close_at = n - 1;
    while (close_at >= 0 && text[close_at] != ')') {
        --close_at;
    }
    if (close_at < 0 || close_at + 4 >= n) {
        return false;
    }
    *state = text[close_at + 2];
    pid_t ppid = 0;
    for (ssize_t i = close_at + 4; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        ppid = ppid * 10 + (text[i] - '0');
    }
    *parent = ppid;
    if (*state == 'Z') {
        // num_threads is the 18th field after the name, the state being
        // the first; a lone zombie counts itself alone.
        int field = 0;
        long threads = 0;
        for (ssize_t i = close_at + 2; i < n; ++i) {
            if (text[i] == ' ') {
                ++field;
            } else if (field == 17 && text[i] >= '0' && text[i] <= '9') {
                threads = threads * 10 + (text[i] - '0');
            }
        }
        if (threads > 1) {
            *state = 'R';
        }
    }
    return true;
}

struct ProcessState {
    pid_t parent = 0;
    bool zombie = false;
};

// The parent of every process this user can see, and whether it has ended.
std::map<pid_t, ProcessState> parents() {
    std::map<pid_t, ProcessState> parent_of;
    DIR* proc = opendir("/proc");
    if (!proc) {
        return parent_of;
    }
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        pid_t ppid = 0;
        char state = 0;
        if (read_stat_raw(entry->d_name, &ppid, &state)) {
            parent_of[pid] = {ppid, state == 'Z'};
        }
    }
    closedir(proc);
    return parent_of;
}

}  // namespace

void kill_children_raw() {
    const pid_t self = getpid();
    // Done after two looks in a row find none alive: a child that is ending
    // hands its own children over only as it ends.
    int quiet = 0;
    for (int round = 0; round < 100 && quiet < 2; ++round) {
        const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
            return;
        }
        bool alive = false;
        alignas(dirent64) char buffer[8192];
        for (;;) {
            const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            for (long offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
                offset += entry->d_reclen;
                pid_t pid = 0;
                bool digits = entry->d_name[0] != 0;
                for (const char* c = entry->d_name; *c && digits; ++c) {
                    digits = *c >= '0' && *c <= '9';
                    pid = pid * 10 + (*c - '0');
                }
                pid_t parent = 0;
                char state = 0;
                if (digits && read_stat_raw(entry->d_name, &parent, &state) && parent == self && state != 'Z') {
                    kill(pid, SIGKILL);
                    alive = true;
                }
            }
        }
        close(dir);
        quiet = alive ? 0 : quiet + 1;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

void kill_descendants(pid_t root, const std::vector<pid_t>& keep) {
    for (int round = 0; round < 20; ++round) {
        const std::map<pid_t, ProcessState> parent_of = parents();
        std::vector<pid_t> below{root};
        bool alive = false;
        while (!below.empty()) {
            const pid_t p = below.back();
            below.pop_back();
            for (const auto& [pid, state] : parent_of) {
                if (state.parent != p || std::find(keep.begin(), keep.end(), pid) != keep.end()) {
                    continue;
                }
                below.push_back(pid);
                if (!state.zombie) {
                    kill(pid, SIGKILL);
                    alive = true;
                } else if (p == getpid()) {
                    waitpid(pid, nullptr, WNOHANG);
                }
            }
        }
        if (!alive) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace plughost
