#include "frame_watch.h"

#include "under_valgrind.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#if defined(CONTRACT_HAVE_SECCOMP)
#include <seccomp.h>
#endif
#endif

namespace contract {

#if defined(__linux__) && defined(SYS_userfaultfd)

struct FrameWatch::State {
    int uffd = -1;
    int stop = -1;
    std::thread handler;
    std::atomic<bool> watching{false};
    std::atomic<const std::atomic<bool>*> only_while{nullptr};
    bool exact = false;
    uintptr_t start = 0;
    size_t page = 0;
    std::vector<uint8_t> filled;  // the buffer's bytes, whole pages, to copy in
    mutable std::mutex lock;
    std::vector<Touch> touches;

    void serve() {
        for (;;) {
            pollfd fds[2] = {{uffd, POLLIN, 0}, {stop, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (fds[1].revents) {
                return;
            }
            uffd_msg message{};
            if (read(uffd, &message, sizeof message) != static_cast<ssize_t>(sizeof message)) {
                continue;
            }
            if (message.event != UFFD_EVENT_PAGEFAULT) {
                continue;
            }
            const uintptr_t at = static_cast<uintptr_t>(message.arg.pagefault.address);
            const std::atomic<bool>* flag = only_while.load();
            if (watching.load() && (!flag || flag->load())) {
                const std::lock_guard<std::mutex> guard(lock);
                touches.push_back({at - start, (message.arg.pagefault.flags & UFFD_PAGEFAULT_FLAG_WRITE) != 0, exact});
            }
            const uintptr_t at_page = at & ~(static_cast<uintptr_t>(page) - 1);
            uffdio_copy copy{};
            copy.dst = at_page;
            copy.src = reinterpret_cast<uintptr_t>(filled.data() + (at_page - start));
            copy.len = page;
            // EEXIST: the page came in meanwhile; the thread goes on anyway.
            ioctl(uffd, UFFDIO_COPY, &copy);
        }
    }
};

size_t FrameWatch::page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

std::string FrameWatch::end_process_on_page_probes() {
#if defined(CONTRACT_HAVE_SECCOMP)
    constexpr uint64_t kPopulateRead = 22, kPopulateWrite = 23;  // MADV_POPULATE_READ, _WRITE
    const auto make = [&](bool every_thread) -> int {
        scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
        if (!filter) {
            return -ENOMEM;
        }
        int rc = every_thread ? seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) : 0;
        // The advice is an int: only its low 32 bits count to the kernel.
        for (const uint64_t advice : {kPopulateRead, kPopulateWrite}) {
            if (rc == 0) {
                // Spelt out: SCMP_A2's compound literal is not C++.
                const scmp_arg_cmp on_advice{2, SCMP_CMP_MASKED_EQ, 0xFFFFFFFFu, advice};
                rc = seccomp_rule_add_array(filter, SCMP_ACT_KILL_PROCESS, SCMP_SYS(madvise), 1, &on_advice);
            }
        }
        // Each of these either says which pages are absent or fails on a
        // watched one where it works on another: locking and the memory
        // policy fault pages in as the kernel, and a second userfaultfd
        // cannot register a watched page.
        for (const char* name :
             {"mincore", "process_vm_readv", "process_vm_writev", "process_madvise", "mlock", "mlock2", "mlockall",
              "get_mempolicy", "mbind", "move_pages", "migrate_pages", "userfaultfd"}) {
            const int number = seccomp_syscall_resolve_name(name);
            if (rc == 0 && number != __NR_SCMP_ERROR && number >= 0) {
                rc = seccomp_rule_add(filter, SCMP_ACT_KILL_PROCESS, number, 0);
            }
        }
        if (rc == 0) {
            rc = seccomp_load(filter);
        }
        seccomp_release(filter);
        return rc;
    };
    // Every thread, the library's own among them; where one of them has a
    // filter of its own that this one does not descend from, this thread
    // alone, on which the calls run.
    int rc = make(true);
    if (rc != 0) {
        rc = make(false);
    }
    if (rc != 0) {
        return std::string("the kernel refused the filter that ends the process at a probe of the pages: ") +
               std::strerror(-rc);
    }
    return {};
#else
    return "this build has no libseccomp, which would end the process at a probe of the pages";
#endif
}

bool FrameWatch::open(size_t size, uint8_t fill, std::string* why) {
    return open(
        size, [size, fill](const uint8_t*) { return std::vector<uint8_t>(size, fill); }, why);
}

bool FrameWatch::open(size_t size, const Content& content, std::string* why) {
    if (under_valgrind()) {
        *why = "under Valgrind, which runs the library's loads itself";
        return false;
    }
    const size_t page = page_size();
    // Where unprivileged userfaultfd is off (vm.unprivileged_userfaultfd =
    // 0, Debian's default), a descriptor for faults in user mode alone is
    // still allowed: the plug-in's loads are such faults.
    int uffd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK | UFFD_USER_MODE_ONLY));
    if (uffd < 0 && errno == EINVAL) {
        uffd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
    }
    if (uffd < 0) {
        *why = std::string("no userfaultfd to watch the frame buffer's pages: ") + std::strerror(errno);
        return false;
    }
    uffdio_api api{};
    api.api = UFFD_API;
    api.features = UFFD_FEATURE_EXACT_ADDRESS;
    bool exact = true;
    if (ioctl(uffd, UFFDIO_API, &api) != 0) {
        // An older kernel: the API once more, without the exact address.
        close(uffd);
        uffd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK | UFFD_USER_MODE_ONLY));
        if (uffd < 0) {
            uffd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
        }
        api = {};
        api.api = UFFD_API;
        exact = false;
        if (uffd < 0 || ioctl(uffd, UFFDIO_API, &api) != 0) {
            *why = std::string("userfaultfd refuses its interface: ") + std::strerror(errno);
            if (uffd >= 0) {
                close(uffd);
            }
            return false;
        }
    }
    mapped_ = (size + page - 1) / page * page;
    void* memory = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        *why = std::string("cannot map a frame buffer to watch: ") + std::strerror(errno);
        close(uffd);
        return false;
    }
    uffdio_register range{};
    range.range.start = reinterpret_cast<uintptr_t>(memory);
    range.range.len = mapped_;
    range.mode = UFFDIO_REGISTER_MODE_MISSING;
    if (ioctl(uffd, UFFDIO_REGISTER, &range) != 0) {
        *why = std::string("userfaultfd cannot watch the frame buffer: ") + std::strerror(errno);
        munmap(memory, mapped_);
        close(uffd);
        return false;
    }
    const int stop = eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
        *why = std::string("no eventfd: ") + std::strerror(errno);
        munmap(memory, mapped_);
        close(uffd);
        return false;
    }
    data_ = static_cast<uint8_t*>(memory);
    size_ = size;
    state_ = new State;
    state_->uffd = uffd;
    state_->stop = stop;
    state_->exact = exact;
    state_->start = reinterpret_cast<uintptr_t>(memory);
    state_->page = page;
    state_->filled = content(data_);
    state_->filled.resize(mapped_, 0);
    state_->handler = std::thread([s = state_] { s->serve(); });
    return true;
}

FrameWatch::~FrameWatch() {
    if (!state_) {
        return;
    }
    const uint64_t one = 1;
    (void)!write(state_->stop, &one, sizeof one);
    state_->handler.join();
    munmap(data_, mapped_);
    close(state_->uffd);
    close(state_->stop);
    delete state_;
}

void FrameWatch::reset() {
    if (!state_) {
        return;
    }
    // Still registered: the next touch of each page is reported again.
    madvise(data_, mapped_, MADV_DONTNEED);
    const std::lock_guard<std::mutex> guard(state_->lock);
    state_->touches.clear();
}

void FrameWatch::watch(bool on, const std::atomic<bool>* only_while) {
    if (state_) {
        state_->only_while.store(only_while);
        state_->watching.store(on);
    }
}

std::vector<FrameWatch::Touch> FrameWatch::touches() const {
    if (!state_) {
        return {};
    }
    const std::lock_guard<std::mutex> guard(state_->lock);
    return state_->touches;
}

#else

struct FrameWatch::State {};

size_t FrameWatch::page_size() { return 4096; }

std::string FrameWatch::end_process_on_page_probes() { return "pages are watched only on Linux"; }

bool FrameWatch::open(size_t, uint8_t, std::string* why) {
    *why = "frame-buffer reads are watched only on Linux (userfaultfd)";
    return false;
}
bool FrameWatch::open(size_t, const Content&, std::string* why) {
    *why = "memory is watched page by page only on Linux (userfaultfd)";
    return false;
}

FrameWatch::~FrameWatch() = default;
void FrameWatch::reset() {}
void FrameWatch::watch(bool, const std::atomic<bool>*) {}
std::vector<FrameWatch::Touch> FrameWatch::touches() const { return {}; }

#endif

}  // namespace contract
